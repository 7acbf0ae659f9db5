#pragma once

#include "base/Vector.h"
#include "platform/Image.h"
#include "ui/toolkit/Button.h"

#include <QColor>
#include <QImage>

#include <memory>

/// A picture of one opaque colour, to stand for an icon whose pixels a test can find.
inline std::unique_ptr<quorvalen::Image> solidPicture(int width, int height, QRgb colour) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(QColor::fromRgba(colour));
    return std::make_unique<quorvalen::Image>(picture);
}

/// A fixed-width item of the row: its width does not depend on fonts or skin pictures.
inline quorvalen::Button fixedItem(int width, bool optional = false) {
    quorvalen::Button item;
    item.kind = quorvalen::Button::Fixed;
    item.width = width;
    item.optional = optional;
    return item;
}

inline quorvalen::Button spring() {
    quorvalen::Button item;
    item.kind = quorvalen::Button::Spring;
    return item;
}
