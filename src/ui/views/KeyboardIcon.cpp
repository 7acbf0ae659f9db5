/*
 * Draws one fixed picture from the image table at its natural size, over a fill in the window
 * colour.
 */
#include "ui/views/KeyboardIcon.h"

#include "data/ImageTable.h"
#include "platform/Image.h"
#include "platform/SystemColors.h"

#include <QPainter>

namespace quorvalen {

KeyboardIcon::KeyboardIcon(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KeyboardIcon"));
    // With this attribute Qt erases nothing beforehand, so paintEvent must fill the whole
    // rectangle, even when there is no picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    hide();
}

QSize KeyboardIcon::imageSize() const {
    const Image* image = getImage(kImage);
    return image != nullptr ? QSize(image->width(), image->height()) : QSize(0, 0);
}

void KeyboardIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The picture has transparent corners: they show the input's own background.
    painter.fillRect(rect(), QColor(sysColorRgb(SystemColor::Window)));
    if (const Image* image = getImage(kImage)) {
        painter.drawImage(QPoint(0, 0), image->bitmap());
    }
}

}  // namespace quorvalen
