#pragma once

#include "base/Vector.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/MenuItem.h"
#include "ui/toolkit/Rect.h"

namespace quorvalen {

class ButtonsPanel;

/// What the main window's button rows report: a click on a button, with the button's rectangle on the
/// screen (where its menu opens). UI thread.
class ButtonRowsListener {
public:
    virtual ~ButtonRowsListener() = default;
    virtual void onMainButton(int command, const Rect& buttonOnScreen) = 0;
};

/// The main window's two button rows (the upper one under the search box, the lower one at the bottom) and
/// the popup menus their buttons open, as the controller drives them. Tests use a recording fake.
///
/// Thread: UI thread. Ownership: the main window owns the rows; the listener is borrowed (null: nothing is
/// reported).
class ButtonRowsView {
public:
    virtual ~ButtonRowsView() = default;
    virtual void setListener(ButtonRowsListener* listener) = 0;
    /// Replaces the row's buttons (hover and press states stay with the command ids).
    virtual void setUpperButtons(const Vector<Button>& buttons) = 0;
    virtual void setLowerButtons(const Vector<Button>& buttons) = 0;
    /// Shows a popup menu at the screen point, placed by the `PopupMenuAlign` flags, owner-drawn with a
    /// check column or plain, and waits for it (a nested loop). Returns the chosen entry's value, 0 when
    /// the menu was dismissed.
    virtual int showMenu(const Vector<MenuItem>& items, int x, int y, bool ownerDraw, int alignFlags) = 0;
    /// The rectangle of a button of another row of the window (the top strip's) on the screen.
    virtual Rect screenRectOf(ButtonsPanel* panel, const Rect& buttonRect) const = 0;
};

}  // namespace quorvalen
