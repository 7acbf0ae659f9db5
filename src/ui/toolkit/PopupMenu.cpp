/*
 * Builds a menu from the entries, runs it at the aligned point and turns the chosen action back
 * into an entry index. The index is read from the action's data, whichever kind of menu was built.
 * The menu is destroyed when the call returns.
 */
#include "PopupMenu.h"

#include "platform/QtText.h"
#include "ui/toolkit/OwnerDrawnMenu.h"

#include <QAction>
#include <QMenu>

#include <memory>

namespace quorvalen {

namespace {

std::unique_ptr<QMenu> makePlainMenu(const Vector<MenuItem>& items) {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("popupMenu"));
    for (int i = 0; i < items.count(); ++i) {
        const MenuItem& item = items[static_cast<std::size_t>(i)];
        QAction* action = item.separator ? menu->addSeparator() : menu->addAction(toQString(item.text));
        // Separators use up an index too, so the result counts places in items: with a separator
        // at 1, the entry after it gives 2.
        action->setData(i);
        action->setEnabled(!item.disabled && !item.title);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    return menu;
}

}  // namespace

QPoint popupMenuTopLeft(const QSize& size, int x, int y, int alignFlags) {
    // Right is tested before centre and wins if both are set. Halves round down: a menu 101 wide
    // centred on x = 300 starts at 250.
    if ((alignFlags & MenuAlignRight) != 0) {
        x -= size.width();
    } else if ((alignFlags & MenuAlignCentre) != 0) {
        x -= size.width() / 2;
    }
    if ((alignFlags & MenuAlignBottom) != 0) {
        y -= size.height();
    } else if ((alignFlags & MenuAlignMiddle) != 0) {
        y -= size.height() / 2;
    }
    return QPoint(x, y);
}

int showPopupMenu(const Vector<MenuItem>& items, int x, int y, bool ownerDraw, bool checkColumn,
                  int alignFlags) {
    if (items.empty()) {
        return -1;
    }
    std::unique_ptr<QMenu> menu =
        ownerDraw ? std::make_unique<OwnerDrawnMenu>(items, checkColumn) : makePlainMenu(items);
    // QMenu::exec runs its own event loop until the menu closes, delivering every event meanwhile.
    const QAction* chosen = menu->exec(popupMenuTopLeft(menu->sizeHint(), x, y, alignFlags));
    if (chosen == nullptr) {
        return -1;
    }
    const int index = chosen->data().toInt();
    return index >= 0 && index < items.count() ? index : -1;
}

}  // namespace quorvalen
