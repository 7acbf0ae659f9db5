/*
 * Paints a picture over a rectangle of any size, either stretched whole or as corners, edges and a
 * centre. The nine-part path works out four border widths first, then places each part by them;
 * parts that are null and spans of no width or height drop out in the helpers. Edges go through
 * the tiling routine, which can also be called by itself.
 */
#include "NineSlice.h"

#include "platform/Image.h"

#include <QColor>
#include <QPainter>

#include <algorithm>

namespace quorvalen {

namespace {

void drawPart(QPainter& painter, const Image* part, int x, int y) {
    if (part != nullptr) {
        painter.drawImage(QPoint(x, y), part->bitmap());
    }
}

}  // namespace

void drawImageTiled(QPainter& painter, const Image* picture, int x, int y, int w, int h) {
    // Besides having nothing to draw, a picture without width or height would keep the loops below
    // from advancing.
    if (picture == nullptr || picture->width() <= 0 || picture->height() <= 0) {
        return;
    }
    for (int top = 0; top < h; top += picture->height()) {
        const int rowHeight = std::min(picture->height(), h - top);
        for (int left = 0; left < w; left += picture->width()) {
            // A width of 25 with a picture 10 wide gives columns of 10, 10 and 5; the source
            // rectangle shrinks with the target, so nothing is scaled.
            const int columnWidth = std::min(picture->width(), w - left);
            painter.drawImage(QRect(x + left, y + top, columnWidth, rowHeight), picture->bitmap(),
                              QRect(0, 0, columnWidth, rowHeight));
        }
    }
}

void drawNineSlice(QPainter& painter, const Image* picture, int x, int y, int w, int h) {
    if (picture == nullptr) {
        return;
    }
    if (picture->xInset() == 0 && picture->yInset() == 0) {
        const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRect(x, y, w, h), picture->bitmap());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        return;
    }
    // One pixel is left between the borders: a picture 9 wide with inset 4 has L = 4 and R = 4,
    // and over w = 50 the middle is 42 wide. An inset of 0 on one axis makes the far border -1,
    // for which the tiling loops draw nothing.
    const int L = picture->xInset() > 0 ? picture->xInset() : picture->width();
    const int T = picture->yInset() > 0 ? picture->yInset() : picture->height();
    const int R = picture->width() - L - 1;
    const int B = picture->height() - T - 1;
    const int middleWidth = w - R - L;
    const int middleHeight = h - B - T;

    drawPart(painter, picture->part(Image::TopLeft), x, y);
    drawImageTiled(painter, picture->part(Image::Top), x + L, y, middleWidth, T);
    drawPart(painter, picture->part(Image::TopRight), x + w - R, y);
    drawImageTiled(painter, picture->part(Image::Left), x, y + T, L, middleHeight);
    if (const Image* centre = picture->part(Image::Centre);
        centre != nullptr && middleWidth > 0 && middleHeight > 0) {
        // Opaque black stands in when the pixel cannot be read, whatever the failed call left in
        // argb.
        uint32_t argb = 0xFF000000;
        if (!centre->pixel(0, 0, argb)) {
            argb = 0xFF000000;
        }
        painter.fillRect(QRect(x + L, y + T, middleWidth, middleHeight), QColor::fromRgba(argb));
    }
    drawImageTiled(painter, picture->part(Image::Right), x + w - R, y + T, R, middleHeight);
    drawPart(painter, picture->part(Image::BottomLeft), x, y + h - B);
    drawImageTiled(painter, picture->part(Image::Bottom), x + L, y + h - B, middleWidth, B);
    drawPart(painter, picture->part(Image::BottomRight), x + w - R, y + h - B);
}

}  // namespace quorvalen
