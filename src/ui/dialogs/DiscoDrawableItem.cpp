/*
 * Lays out and paints one row of the service list. layout fixes the text box and the bottom line
 * for a given width, and draw reuses both, so layout must run first and again after each width
 * change.
 */
#include "ui/dialogs/DiscoDrawableItem.h"

#include "platform/SystemColors.h"
#include "ui/toolkit/Canvas.h"

namespace quorvalen {

DiscoDrawableItem::DiscoDrawableItem(const DiscoItem& item) : item_(item), font_(FontRef::get(9)) {}

void DiscoDrawableItem::layout(int width) {
    width_ = width;
    const int textHeight = font_.height();
    // With a 14-pixel font the top is (30 - 14) / 2 = 8 and the text box ends at 22.
    const int top = (kHeight - textHeight) / 2;
    textRect_ = Rect{5, top, width - 20, top + textHeight};
    lineRect_ = Rect{0, kHeight - 1, width - 1, kHeight - 1};
}

void DiscoDrawableItem::draw(Canvas& canvas, bool selected) {
    if (selected) {
        canvas.setColor(sysColorRgb(SystemColor::MenuHighlight));
        canvas.fillRect(0, 0, width_, kHeight);
    }
    canvas.setFont(font_);
    canvas.setColor(sysColorRgb(selected ? SystemColor::HighlightText : SystemColor::WindowText));
    canvas.drawTextEllipsis(item_.name.isEmpty() ? item_.jid : item_.name, textRect_);
    canvas.setColor(discoLineColour());
    canvas.fillRect(lineRect_.left, lineRect_.top, lineRect_.width(), 1);
}

std::uint32_t discoLineColour() {
    return sysColorRgb(SystemColor::Window) == 0xFFFFFF ? 0xF0F0F0 : sysColorRgb(SystemColor::ButtonShadow);
}

}  // namespace quorvalen
