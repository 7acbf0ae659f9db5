/*
 * Builds a popup menu from a list of entries and does their measuring and painting itself. The
 * constructor makes one action per entry and stores the entry's index in it, and that index leads
 * from Qt's actions back to the entries. For layout, Qt fills a style option, which the private
 * style hands to the measuring method; for painting, each visible action's rectangle becomes the
 * canvas origin of one entry. Measuring and drawing add up the same column widths, so a change to
 * one must be matched in the other.
 */
#include "OwnerDrawnMenu.h"

#include "platform/Image.h"
#include "platform/QtText.h"
#include "platform/SystemColors.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/OwnerDrawnMenuStyle.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace quorvalen {

namespace {

/// Between the icon column and the label, and left of the icons when there is no check column.
constexpr int kIconGap = 5;

}  // namespace

// Asked for at each paint, so a change of the desktop's colours shows at the next one. The values
// are listed in the member order of `Colors`.
OwnerDrawnMenu::Colors OwnerDrawnMenu::colors() {
    if (sysColorRgb(SystemColor::Window) == 0xFFFFFF) {
        return {0xFFFFFF, 0xD6D9E7, 0xC0C0C0, 0x808080, 0x000000, 0x000000};
    }
    return {sysColorRgb(SystemColor::Menu),         sysColorRgb(SystemColor::MenuHighlight),
            sysColorRgb(SystemColor::ButtonShadow), sysColorRgb(SystemColor::GrayText),
            sysColorRgb(SystemColor::MenuText),     sysColorRgb(SystemColor::HighlightText)};
}

OwnerDrawnMenu::OwnerDrawnMenu(const Vector<MenuItem>& items, bool checkColumn)
    : items_(items),
      checkColumn_(checkColumn),
      checkWidth_(QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth)),
      checkHeight_(QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight)),
      style_(std::make_unique<OwnerDrawnMenuStyle>()) {
    setObjectName(QStringLiteral("popupMenu"));
    setStyle(style_.get());
    for (int i = 0; i < items_.count(); ++i) {
        MenuItem& item = items_[static_cast<std::size_t>(i)];
        if (item.title) {
            // Set in the menu's own copy, so that measuring and painting both see the bold font.
            item.font = defaultBoldFont();
        }
        if (item.icon != nullptr) {
            iconWidth_ = std::max(iconWidth_, item.icon->width());
            iconHeight_ = std::max(iconHeight_, item.icon->height());
        }
        // The label is painted here, not by the menu, so "&" marks no keyboard shortcut.
        QAction* action = item.separator
                              ? addSeparator()
                              : addAction(toQString(item.text).replace(u'&', QStringLiteral("&&")));
        // Both `initStyleOption` and `paintEvent` find the entry by this index; an action without
        // data would read as entry 0.
        action->setData(i);
        action->setEnabled(!item.disabled && !item.title);
    }
    const bool anyIcon =
        std::any_of(items_.begin(), items_.end(), [](const MenuItem& item) { return item.icon != nullptr; });
    // A widest icon of 16 gives a column of 21 with a check column and 26 without, where the icons
    // need a gap on their left too.
    iconColumn_ = anyIcon ? iconWidth_ + kIconGap + (checkColumn_ ? 0 : kIconGap) : 0;
}

// Members are destroyed before the QMenu base, which would otherwise still point to a deleted
// style.
OwnerDrawnMenu::~OwnerDrawnMenu() {
    // The widget lets go of the style before the style goes.
    setStyle(nullptr);
}

void OwnerDrawnMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // What `measure` reads: the entry's own label and font, not the action's.
    const int index = action->data().toInt();
    // The action's text has its ampersands doubled, so measuring that text would make such labels
    // too wide.
    if (index >= 0 && index < items_.count()) {
        const MenuItem& item = items_[static_cast<std::size_t>(index)];
        option->text = toQString(item.text);
        option->font = item.font.font();
        option->fontMetrics = QFontMetrics(option->font);
    }
}

QSize OwnerDrawnMenu::measure(const QStyleOptionMenuItem& option) const {
    if (option.menuItemType == QStyleOptionMenuItem::Separator) {
        return QSize(20, 7);
    }
    const QFontMetrics metrics(option.font);
    // With a check mark 13 wide, a check column, an icon column of 21 and a label of 60, the width
    // is 13 + 21 + 60 = 94.
    const int width = (checkColumn_ ? checkWidth_ : 0) + std::max(checkWidth_, iconColumn_) +
                      metrics.horizontalAdvance(option.text);
    int height = std::max({metrics.height(), checkHeight_, kMinimumRowHeight});
    // The 2 extra pixels leave one above and one below the tallest icon.
    if (iconColumn_ > 0) {
        height = std::max(height, iconHeight_ + 2);
    }
    return QSize(width, height);
}

void OwnerDrawnMenu::drawItem(Canvas& canvas, int index, int width, int height, bool selected,
                              const Colors& colors) const {
    const MenuItem& item = items_[static_cast<std::size_t>(index)];
    // Inactive entries get neither the highlight nor its text colour, even when passed as
    // selected.
    const bool inactive = item.disabled || item.title;
    canvas.setColor(selected && !inactive ? colors.highlight : colors.background);
    canvas.fillRect(0, 0, width, height);
    if (item.separator) {
        canvas.setColor(colors.line);
        canvas.fillRect(0, height / 2, width, 1);
        return;
    }
    const uint32_t textColor = inactive ? colors.grayText : selected ? colors.highlightText : colors.text;
    if (item.checked) {
        // Without a check column the mark sits at the right of the icon column.
        const int markX = !checkColumn_ && iconColumn_ > checkWidth_ ? iconColumn_ - checkWidth_ : 0;
        // The check mark is painted straight through the painter, so the canvas's origin has to be
        // added by hand.
        const QPoint origin = canvas.origin();
        const QRect mark(origin.x() + markX, origin.y() + (height - checkHeight_) / 2, checkWidth_,
                         checkHeight_);
        drawMenuCheckMark(mark, canvas.painter(), QBrush(QColor::fromRgb(textColor)));
    }
    int x = checkColumn_ ? checkWidth_ : 0;
    if (item.icon != nullptr) {
        const int iconX = checkColumn_ ? x : x + kIconGap;
        canvas.drawImage(item.icon, iconX, (height - item.icon->height()) / 2,
                         Canvas::AnchorTop | Canvas::AnchorLeft);
    }
    // The label starts where `measure` ends its columns: for a 16-pixel icon column and a mark 13
    // wide, at 13 + 21 = 34 with a check column and at 26 without. Without icons the mark's width
    // still keeps its place.
    x += std::max(checkWidth_, iconColumn_);
    if (!item.text.isEmpty()) {
        canvas.setFont(item.font);
        canvas.setColor(textColor);
        const int y = (height - item.font.height()) / 2;
        if (item.title) {
            // A title is centred over the whole row, not over what the columns leave.
            canvas.drawText(item.text, width / 2, y, Canvas::AnchorTop | Canvas::AnchorCentre);
        } else {
            canvas.drawText(item.text, x, y, Canvas::AnchorTop | Canvas::AnchorLeft);
        }
    }
}

// Replaces QMenu's painting altogether. The background and frame are painted first because the
// entries do not cover the frame or the margins above and below them; entries outside the area to
// repaint are skipped.
void OwnerDrawnMenu::paintEvent(QPaintEvent* event) {
    const Colors colors = OwnerDrawnMenu::colors();
    QPainter painter(this);
    Canvas canvas(painter, rect());
    canvas.setColor(colors.background);
    canvas.fillRect(0, 0, width(), height());
    // A one-pixel frame in the separator colour, where the desktop would draw the menu's border.
    canvas.setColor(colors.line);
    canvas.fillRect(0, 0, width(), 1);
    canvas.fillRect(0, height() - 1, width(), 1);
    canvas.fillRect(0, 0, 1, height());
    canvas.fillRect(width() - 1, 0, 1, height());
    const QList<QAction*> entries = actions();
    for (QAction* action : entries) {
        const int index = action->data().toInt();
        const QRect box = actionGeometry(action);
        if (index < 0 || index >= items_.count() || !box.intersects(event->rect())) {
            continue;
        }
        canvas.setOrigin(box.x(), box.y());
        canvas.setClip(box);
        drawItem(canvas, index, box.width(), box.height(), action == activeAction(), colors);
    }
}

}  // namespace quorvalen
