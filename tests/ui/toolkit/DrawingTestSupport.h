#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

/// A picture to paint into: `width` x `height`, every pixel `background`.
inline QImage blankPicture(int width, int height, QRgb background = 0xFFFFFFFF) {
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor::fromRgba(background));
    return picture;
}

/// The smallest rectangle holding every pixel that differs from the background; empty when none does.
inline QRect inkBounds(const QImage& picture, QRgb background = 0xFFFFFFFF) {
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != background) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

/// Every pixel a different opaque colour, so a drawing shows which source pixel landed where.
inline QImage numberedPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, qRgba(x * 9, y * 9, (x * 3 + y * 5) % 256, 255));
        }
    }
    return picture;
}
