#pragma once

#include "base/Vector.h"
#include "ui/toolkit/MenuItem.h"

#include <QPoint>
#include <QSize>

namespace quorvalen {

/// Placement flags of `showPopupMenu`, combined with |: which point of the menu lies on (x, y). With no flag
/// for an axis the point is the left or top edge. (The values are those menus have always been given.)
enum PopupMenuAlign : int {
    MenuAlignLeft = 0x0000,
    MenuAlignCentre = 0x0004,
    MenuAlignRight = 0x0008,
    MenuAlignTop = 0x0000,
    MenuAlignMiddle = 0x0010,
    MenuAlignBottom = 0x0020,
};

/// Shows the entries as a popup menu at the screen point (x, y), placed by `alignFlags`, and waits until it
/// closes. Returns the index of the chosen entry, or -1 when the menu was dismissed (a click outside, Escape,
/// the program quitting) or the list is empty (then no menu is shown). Separators, title rows and disabled
/// entries cannot be chosen.
///
/// With `ownerDraw` the menu draws icons, check marks, fonts, title rows and colours itself (see
/// `OwnerDrawnMenu`) and `checkColumn` reserves a check-mark column left of the icons; otherwise it is a
/// plain menu of labels with their check marks (icons and fonts are not shown).
///
/// Thread: UI thread. The wait is a nested event loop that delivers every event, so timers fire, the call
/// queue drains and windows repaint while the menu is open; the caller must expect any of its handlers to
/// run before this returns. Ownership: the entries are copied; icons are borrowed for the call.
int showPopupMenu(const Vector<MenuItem>& items, int x, int y, bool ownerDraw, bool checkColumn,
                  int alignFlags);

/// Where a menu of that size goes so that the point the flags name lies on (x, y) (before the menu is kept
/// on the screen).
QPoint popupMenuTopLeft(const QSize& size, int x, int y, int alignFlags);

}  // namespace quorvalen
