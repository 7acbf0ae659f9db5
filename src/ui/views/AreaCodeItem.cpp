/*
 * Lays out and paints one list row; layout stores the width and both rectangles that draw reads,
 * so it has to run first and again whenever the width changes.
 */
#include "ui/views/AreaCodeItem.h"

#include "platform/SystemColors.h"
#include "ui/toolkit/Canvas.h"

namespace quorvalen {

AreaCodeItem::AreaCodeItem(const String& code, const String& name)
    : code_(code), label_(u"+" + code), name_(name), font_(FontRef::get(9)) {}

void AreaCodeItem::layout(int width) {
    width_ = width;
    const int c = font_.width(label_);
    const int t = font_.height();
    const int y = (kHeight - t) / 2;
    codeRect_ = {width - c - 5, y, width - 5, y + t};
    // The name stops 5 pixels short of the prefix: at width 200 with a 30-pixel label, it ends at
    // 160 and the prefix spans 165 to 195.
    nameRect_ = {5, y, width - c - 10, y + t};
}

void AreaCodeItem::draw(Canvas& canvas, bool selected) {
    if (selected) {
        canvas.setColor(sysColorRgb(SystemColor::MenuHighlight));
        canvas.fillRect(0, 0, width_, kHeight);
    }
    canvas.setFont(font_);
    canvas.setColor(sysColorRgb(selected ? SystemColor::HighlightText : SystemColor::WindowText));
    canvas.drawTextEllipsis(name_, nameRect_);
    canvas.setColor(sysColorRgb(SystemColor::GrayText));
    canvas.drawTextInRect(codeRect_, label_);
}

}  // namespace quorvalen
