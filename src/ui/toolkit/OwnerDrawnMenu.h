#pragma once

#include "base/Vector.h"
#include "ui/toolkit/MenuItem.h"

#include <QMenu>

#include <cstdint>
#include <memory>

class QStyleOptionMenuItem;

namespace quorvalen {

class Canvas;
class OwnerDrawnMenuStyle;

/// A popup menu whose entries are measured and painted by the program instead of the style: an optional
/// check-mark column, icons, labels in each entry's own font, bold centred grey title rows and separators,
/// in fixed colours on a white desktop and the desktop's menu colours otherwise. One action per entry,
/// carrying the entry's index as its data; title and disabled entries cannot be chosen.
///
/// Thread: UI thread. Ownership: keeps its own copy of the entries (icons stay borrowed and must outlive the
/// menu); owns the style it measures with.
class OwnerDrawnMenu : public QMenu {
public:
    /// The colours of one paint, as 0xRRGGBB.
    struct Colors {
        uint32_t background;
        uint32_t highlight;
        uint32_t line;
        uint32_t grayText;
        uint32_t text;
        uint32_t highlightText;
    };
    /// The fixed colours while the desktop's window colour is pure white, else the desktop's menu colours.
    static Colors colors();

    /// `checkColumn` reserves a check-mark column left of the icons.
    OwnerDrawnMenu(const Vector<MenuItem>& items, bool checkColumn);
    ~OwnerDrawnMenu() override;

    /// The least height of a row that is no separator: that of a row with one of the program's 16-pixel
    /// icons, so that menus of labels and checks alone are as roomy as the others.
    static constexpr int kMinimumRowHeight = 16 + 2;

    /// The size of an entry as the menu lays it out: 20 x 7 for a separator; otherwise the check column (when
    /// reserved), the icon column (at least a check mark wide) and the label's width across, and the tallest
    /// of the label's line, the check mark, the largest icon plus 2 and `kMinimumRowHeight` down.
    QSize measure(const QStyleOptionMenuItem& option) const;
    /// Paints entry `index` over width x height at the canvas's origin.
    void drawItem(Canvas& canvas, int index, int width, int height, bool selected,
                  const Colors& colors) const;

    int checkWidth() const { return checkWidth_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    Vector<MenuItem> items_;
    bool checkColumn_;
    int checkWidth_;
    int checkHeight_;
    int iconWidth_ = 0;
    int iconHeight_ = 0;
    /// Width of the icon column: 0 when no entry has an icon.
    int iconColumn_ = 0;
    std::unique_ptr<OwnerDrawnMenuStyle> style_;
};

}  // namespace quorvalen
