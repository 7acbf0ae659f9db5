#pragma once

#include <xcb/xcb.h>

namespace testsupport {

/// Claims the notification-area selection of the program's X display the way a desktop panel does, on a
/// connection of its own, for as long as it lives; icons are not embedded. Needs an X server.
class FakeNotificationArea {
public:
    FakeNotificationArea();
    ~FakeNotificationArea();
    FakeNotificationArea(const FakeNotificationArea&) = delete;
    FakeNotificationArea& operator=(const FakeNotificationArea&) = delete;

private:
    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
    xcb_window_t window_ = 0;
};

}  // namespace testsupport
