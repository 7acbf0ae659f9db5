#pragma once

#include "base/String.h"

namespace quorvalen {

/// What connection control needs of the rest of the controller: the steps of signing in and off that
/// belong to other concerns (status panel, tray, chat windows, rooms, calls, button rows).
/// Thread: UI thread. Implemented by `MainForm`; tests record the calls.
class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;
    /// Clears the other concerns' per-session state at the start of a sign-in.
    virtual void resetSession() = 0;
    /// Shows the connection state (and the reconnect countdown) in the status panel.
    virtual void updateStatusPanel() = 0;
    /// The tray icon resource: 312 online, 313 offline.
    virtual void setTrayIcon(int icon) = 0;
    /// Empties the search panel's text.
    virtual void clearSearchText() = 0;
    /// Authenticated again: the contact list is rebuilt from the (offline) contacts, chat windows send to
    /// bare JIDs, joined rooms and their occupants show offline.
    virtual void onSessionAuthenticated() = 0;
    /// Ready: the contact panes and button rows are shown and joined rooms are joined again.
    virtual void onSessionReady() = 0;
    /// Ends every call before the session goes (with its history line).
    virtual void endAllCalls() = 0;
    /// The connection failed (a reconnection follows): what was sent on it and never answered is lost.
    virtual void onConnectionLost() {}
    /// Signed off: window stacks, chat windows, toasts, dial pad, discovery browser, hover card and rooms go;
    /// the contact panes and button rows are hidden; blinking stops.
    virtual void onLoggedOff() = 0;
};

}  // namespace quorvalen
