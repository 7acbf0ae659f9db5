#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/CaptionListener.h"
#include "ui/toolkit/Rect.h"

namespace quorvalen {

class ButtonRowsView;
class ContactListView;
class LoginPanelView;
class SearchPanelView;
class StatusPanelView;
class TopPanelListener;

/// One item of the tray icon's menu; command 0 is a separator.
struct TrayMenuItem {
    String text;
    int command = 0;
};

/// What the main window tells its controller. The window's title bar reports to the controller through the
/// `CaptionListener` base (the controller snaps drags itself).
///
/// Thread: UI thread. Ownership: the window borrows its listener, which outlives it.
class MainWindowListener : public CaptionListener {
public:
    /// The window was moved or resized (also by the controller itself).
    virtual void onMainWindowMoved() = 0;
    /// The user asked to close the window (window manager, caption's close button).
    virtual void onMainWindowCloseRequested() = 0;
    /// The tray icon was clicked: with the left button (`primary`) or with the right one.
    virtual void onTrayIconClicked(bool primary) = 0;
};

/// The main window as the controller sees it: placement, showing and hiding, its two faces, the tray icon
/// and the window stacks. `MainWindow` (views) is the real one; tests use a recording fake, so the
/// controller runs without a display.
///
/// Thread: UI thread. Ownership: the controller owns its view. Errors: as stated per operation.
class MainWindowView {
public:
    /// Logged off: the login panel; online: search box, button rows and contact list.
    enum class Face { LoggedOff, Online };

    virtual ~MainWindowView() = default;

    /// The window's frame rectangle on the screen; moving or sizing it reports `onMainWindowMoved`.
    virtual Rect windowRect() const = 0;
    virtual void setWindowRect(const Rect& rect) = 0;
    /// The work area (the screen less its panels) of the screen holding the point, or of the primary screen
    /// when no screen holds it.
    virtual Rect workAreaAt(int x, int y) const = 0;
    virtual Rect primaryWorkArea() const = 0;

    /// Shows the window normally, raised and active.
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual void minimizeWindow() = 0;
    virtual bool isWindowShown() const = 0;
    virtual void setFace(Face face) = 0;
    /// The login panel on the window, or null while it has none. Borrowed: the window owns it.
    virtual LoginPanelView* loginPanel() const { return nullptr; }
    /// The contact list on the window, or null while it has none. Borrowed: the window owns it.
    virtual ContactListView* contactListView() const { return nullptr; }
    /// The search box above the list; null while it is not built.
    virtual SearchPanelView* searchPanelView() const { return nullptr; }
    /// The status panel on the window, or null while it has none. Borrowed: the window owns it.
    virtual StatusPanelView* statusPanel() const { return nullptr; }
    /// Where the top strip reports its menu button and hidden spot (borrowed; null: nowhere).
    virtual void setTopPanelListener(TopPanelListener* listener) { (void)listener; }
    /// The two button rows and their menus, or null while the window has none. Borrowed: the window owns
    /// them.
    virtual ButtonRowsView* buttonRows() const { return nullptr; }

    /// Shows the icon (a group-icon resource id) with the tooltip in the notification area, or updates it.
    /// False when no notification area took it (it is tried again on the next call).
    virtual bool setTrayIcon(int iconId, const String& tooltip) = 0;
    virtual void removeTrayIcon() = 0;
    /// True while a notification area shows the icon.
    virtual bool isTrayIconShown() const = 0;
    /// Brings the main window to the foreground and shows the menu at the pointer; returns the chosen
    /// item's command, or 0 when the menu was dismissed.
    virtual int showTrayMenu(const Vector<TrayMenuItem>& items) = 0;
    /// Brings every chat window stack to the foreground and shows it.
    virtual void showWindowStacks() = 0;

    /// Destroys the window; the message loop ends with status 0.
    virtual void destroyWindow() = 0;
};

}  // namespace quorvalen
