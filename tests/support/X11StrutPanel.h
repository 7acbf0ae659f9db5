#pragma once

#include <xcb/xcb.h>

namespace testsupport {

/// A panel that reserves strips at the top and bottom of the screen, as a desktop's docks do, so the
/// window manager shrinks the work area (_NET_WORKAREA, which Qt reports as the screen's available
/// geometry). Needs a window manager; the strips are given back when the object goes. It is a 1 x 1 window
/// in the screen's bottom-right corner on a connection of its own.
class X11StrutPanel {
public:
    X11StrutPanel() = default;
    X11StrutPanel(const X11StrutPanel&) = delete;
    X11StrutPanel& operator=(const X11StrutPanel&) = delete;
    ~X11StrutPanel();

    /// Maps the panel reserving `top` of Qt's pixels at the top and `bottom` at the bottom (the server's
    /// pixels under them, at any scale factor); false when the display could not be opened. The work area
    /// changes once the window manager has seen it: wait for that.
    bool open(int top, int bottom);

private:
    xcb_connection_t* connection_ = nullptr;
};

}  // namespace testsupport
