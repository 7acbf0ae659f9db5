/*
 * Draws text, pictures and filled areas through a borrowed painter, relative to a movable origin.
 * The origin is added to the coordinates by the drawing methods and not set as a translation on
 * the painter, while clips are given in the painter's own coordinates. Font, colour and clip are
 * kept here as well as in the painter, so that text can be measured and a caller can put the old
 * clip back. The painter's state is saved on construction and restored on destruction, so the
 * canvas must be destroyed before the painter.
 */
#include "Canvas.h"

#include "platform/Image.h"
#include "platform/QtText.h"
#include "ui/toolkit/NineSlice.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>

namespace quorvalen {

namespace {

const String kEllipsis("...");

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

/// The left edge of something anchored across at x; its width (a measurement, for text) is asked only when
/// the anchor needs it.
template <typename Width>
int anchoredLeft(int x, int flags, Width width) {
    // Left wins over right and right over centre; with none of them x is the left edge. At x = 100
    // and a width of 31, right gives 69 and centre 85, as 31 / 2 rounds down to 15.
    if ((flags & Canvas::AnchorLeft) != 0) {
        return x;
    }
    if ((flags & Canvas::AnchorRight) != 0) {
        return x - width();
    }
    if ((flags & Canvas::AnchorCentre) != 0) {
        return x - width() / 2;
    }
    return x;
}

}  // namespace

Canvas::Canvas(QPainter& painter, const QRect& clip) : painter_(painter), font_(defaultFont()), clip_(clip) {
    painter_.save();
    painter_.setBackgroundMode(Qt::TransparentMode);
    painter_.setBrush(Qt::NoBrush);
    painter_.setFont(font_.font());
    setColor(0x000000);
}

Canvas::~Canvas() {
    painter_.restore();
}

void Canvas::setOrigin(int x, int y) {
    originX_ = x;
    originY_ = y;
}

void Canvas::setClip(const QRect& clip) {
    clip_ = clip;
    painter_.setClipRect(clip);
}

void Canvas::setFont(const FontRef& font) {
    // A null font leaves the current one in place, so `font_` can go on being used for measuring.
    if (font.isNull()) {
        return;
    }
    if (font != font_) {
        font_ = font;
    }
    painter_.setFont(font_.font());
}

void Canvas::setColor(uint32_t rgb) {
    color_ = rgb & 0xFFFFFF;
    painter_.setPen(QPen(QColor::fromRgb(color_), 1));
}

void Canvas::fillRect(int x, int y, int w, int h) {
    if (w > 0 && h > 0) {
        painter_.fillRect(QRect(originX_ + x, originY_ + y, w, h), QColor::fromRgb(color_));
    }
}

QPoint Canvas::textTopLeft(const String& text, int x, int y, int flags) const {
    y += originY_;
    // With an ascent of 11, a line height of 14 and y = 50, the top of the line box is 39 for
    // baseline, 36 for bottom and 50 for top or no vertical flag. Baseline wins over the others.
    if ((flags & AnchorBaseline) != 0) {
        y -= font_.ascent();
    } else if ((flags & AnchorTop) == 0 && (flags & AnchorBottom) != 0) {
        y -= font_.height();
    }
    return QPoint(anchoredLeft(originX_ + x, flags, [&] { return font_.width(text); }), y);
}

void Canvas::drawText(const String& text, int x, int y, int flags) {
    if (text.isEmpty()) {
        return;
    }
    const QPoint topLeft = textTopLeft(text, x, y, flags);
    // The painter puts text on its baseline, the canvas's point is the top of the line box.
    painter_.drawText(QPoint(topLeft.x(), topLeft.y() + font_.ascent()), toQString(text));
}

void Canvas::drawTextInRect(const Rect& rect, const String& text) {
    const QRect saved = clip_;
    setClip(rect.moved(originX_, originY_).toQRect());
    drawText(text, rect.left, rect.top, AnchorTop | AnchorLeft);
    setClip(saved);
}

String Canvas::ellipsisText(const String& text, const FontRef& font, int width) {
    if (font.width(text) <= width) {
        return text;
    }
    // The longest beginning that fits with the dots: widths grow with the length, so halve the range.
    int fits = 0;
    // The whole text is already known not to fit, hence length - 1. For 8 units of which 5 fit
    // with the dots, the search tries 4 (fits), 6 (too wide) and 5 (fits). If not even one unit
    // fits, `fits` stays 0 and the dots are returned alone, even when they are wider than `width`.
    int low = 1;
    int high = text.length() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        if (font.width(text.substring(0, middle) + kEllipsis) <= width) {
            fits = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    // A character beyond U+FFFF takes two units; a cut between them would leave half a character
    // before the dots, so the first half goes too.
    if (fits > 0 && isHighSurrogate(text.charAt(fits - 1))) {
        --fits;
    }
    return text.substring(0, fits) + kEllipsis;
}

void Canvas::drawTextEllipsis(const String& text, const Rect& rect) {
    const Rect target = rect.moved(originX_, originY_);
    if (target.isEmpty() || text.isEmpty()) {
        return;
    }
    // The narrower clip is set on the painter alone, so save and restore undo it and `clip_` stays
    // correct. Intersecting keeps the clip already in force.
    painter_.save();
    painter_.setClipRect(target.toQRect(), Qt::IntersectClip);
    painter_.drawText(QPoint(target.left, target.top + font_.ascent()),
                      toQString(ellipsisText(text, font_, target.width())));
    painter_.restore();
}

QPoint Canvas::imageTopLeft(const Image* picture, int x, int y, int flags) const {
    const int width = picture == nullptr ? 0 : picture->width();
    const int height = picture == nullptr ? 0 : picture->height();
    y += originY_;
    // Top wins over bottom and bottom over middle; with none, y is the top. A picture 15 high at y
    // = 40 starts at 25 for bottom and at 33 for middle.
    if ((flags & AnchorTop) == 0) {
        if ((flags & AnchorBottom) != 0) {
            y -= height;
        } else if ((flags & AnchorMiddle) != 0) {
            y -= height / 2;
        }
    }
    return QPoint(anchoredLeft(originX_ + x, flags, [width] { return width; }), y);
}

void Canvas::drawImage(const Image* picture, int x, int y, int flags) {
    if (picture != nullptr) {
        painter_.drawImage(imageTopLeft(picture, x, y, flags), picture->bitmap());
    }
}

void Canvas::drawSkinImage(const Image* picture, int x, int y, int w, int h) {
    drawNineSlice(painter_, picture, originX_ + x, originY_ + y, w, h);
}

}  // namespace quorvalen
