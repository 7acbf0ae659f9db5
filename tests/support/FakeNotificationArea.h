#pragma once

#include <xcb/xcb.h>

namespace testsupport {

/// Claims the notification-area selection of the program's X display the way a desktop panel does, on a
/// connection of its own, for as long as it lives, and announces itself to the display's clients as a panel
/// that starts does (the MANAGER message on the root window); icons are not embedded, but their requests to
/// dock are counted. Needs an X server.
class FakeNotificationArea {
public:
    FakeNotificationArea();
    ~FakeNotificationArea();
    FakeNotificationArea(const FakeNotificationArea&) = delete;
    FakeNotificationArea& operator=(const FakeNotificationArea&) = delete;

    /// The requests to dock an icon received so far (reads what has arrived without waiting).
    int dockRequests();

private:
    xcb_atom_t atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
    xcb_window_t window_ = 0;
    xcb_atom_t opcode_ = XCB_ATOM_NONE;
    int dockRequests_ = 0;
};

}  // namespace testsupport
