/*
 * Sizes and draws one button of a row. `measure` gives the size the button asks for, the row turns
 * that into `rect` and sets `state`, and `paint` then reads both together with the icon chosen by
 * `currentIcon`. The size must therefore be settled before painting, and a button whose `rect` is
 * empty is not drawn.
 */
#include "Button.h"

#include "data/ImageTable.h"
#include "platform/Image.h"
#include "ui/toolkit/Canvas.h"

#include <algorithm>

namespace quorvalen {

namespace {

constexpr unsigned kBackgroundNormal = 5007;
constexpr unsigned kBackgroundHover = 5008;
constexpr unsigned kBackgroundPressed = 5009;

// `state` is a plain public int, so a value such as 7 is folded to 0 here and can't index past the
// three-element arrays.
int stateIndex(int state) {
    return state == Button::StateHover || state == Button::StatePressed ? state : Button::StateNormal;
}

}  // namespace

Button::Button(int commandId, const String& text, const Image* icon, const Image* hoverIcon)
    : commandId(commandId),
      icon(icon),
      hoverIcon(hoverIcon),
      text(text),
      font(defaultBoldFont()),
      backgrounds{getImage(kBackgroundNormal), getImage(kBackgroundHover), getImage(kBackgroundPressed)} {}

QSize Button::measure() const {
    int height = icon != nullptr ? icon->height() : 0;
    if (!text.isEmpty()) {
        height = std::max(height, font.height());
    }
    height += padding.top + padding.bottom;
    if (kind == Fixed) {
        return QSize(width, height);
    }
    // The width of 0 keeps springs out of the row's sum of widths; the height is still needed to
    // centre the spring vertically.
    if (kind == Spring) {
        return QSize(0, height);
    }
    const Image* background = noBackground ? nullptr : backgrounds[StateNormal];
    if (background != nullptr) {
        height = std::max(height, background->height());
    }
    // With the default padding, a 50 pixel text and a 16 pixel icon: 10 + 50 + 12 + 16 + 4 = 92. A
    // background 100 wide raises that to 100, and a `width` of 80 then cuts it to 80: the cap
    // comes last, so it wins over the background.
    int w = padding.left + textWidth(text, font) + padding.right;
    if (icon != nullptr) {
        w += icon->width() + (text.isEmpty() ? 0 : iconGap);
    }
    if (background != nullptr) {
        w = std::max(w, background->width());
    }
    if (width > 0) {
        w = std::min(w, width);
    }
    return QSize(w, height);
}

const Image* Button::currentIcon() const {
    if (state == StatePressed && pressedIcon != nullptr) {
        return pressedIcon;
    }
    if ((state == StateHover || state == StatePressed) && hoverIcon != nullptr) {
        return hoverIcon;
    }
    return icon;
}

void Button::paint(Canvas& canvas) const {
    if (rect.isEmpty() || (kind == Spring && text.isEmpty() && icon == nullptr)) {
        return;  // an empty spring draws nothing, a dropped button has no room
    }
    const QPoint savedOrigin = canvas.origin();
    const QRect savedClip = canvas.clip();
    const QRect area = rect.moved(savedOrigin.x(), savedOrigin.y()).toQRect();
    // A null clip stands for no limit and is replaced by the area, as intersecting with it would
    // leave nothing to draw on.
    canvas.setClip(savedClip.isNull() ? area : savedClip.intersected(area));
    canvas.setOrigin(area.x(), area.y());
    const int w = rect.width();
    const int h = rect.height();

    if (kind == Normal && !noBackground) {
        canvas.drawSkinImage(backgrounds[stateIndex(state)], 0, 0, w, h);
    }
    const Image* picture = currentIcon();
    canvas.setFont(font);
    canvas.setColor(colors[stateIndex(state)]);
    const int textTop = (h - font.height()) / 2;
    if (!iconRight) {
        int x = padding.left;
        if (picture != nullptr) {
            canvas.drawImage(picture, x, (h - picture->height()) / 2, Canvas::AnchorTop | Canvas::AnchorLeft);
            x += picture->width() + iconGap;
        }
        canvas.drawTextEllipsis(text, Rect{x, textTop, w - padding.right, h});
    } else {
        // Here x runs leftwards: at w = 100 with default padding it starts at 88, a 16 pixel icon
        // moves it to 68, and the text gets 10 to 68.
        int x = w - padding.right;
        if (picture != nullptr) {
            canvas.drawImage(picture, x, (h - picture->height()) / 2,
                             Canvas::AnchorTop | Canvas::AnchorRight);
            x -= picture->width() + iconGap;
        }
        canvas.drawTextEllipsis(text, Rect{padding.left, textTop, x, h});
    }

    // The next button's `rect` counts from the row's origin, so leaving this one in place would
    // shift it.
    canvas.setOrigin(savedOrigin.x(), savedOrigin.y());
    canvas.setClip(savedClip);
}

}  // namespace quorvalen
