/*
 * Reserves screen strips by creating a tiny dock window on an X connection of its own and
 * publishing the strip sizes as properties of that window. The properties are set before the
 * window is mapped, so a window manager finds them in place when it takes the window up. The
 * connection is all that is kept: closing it makes the server destroy the window, and the
 * reservation ends with it.
 */
#include "support/X11StrutPanel.h"

#include "support/X11Properties.h"

#include "platform/NativePixels.h"

#include <QGuiApplication>

namespace testsupport {

X11StrutPanel::~X11StrutPanel() {
    // Null means open was never called. After a failed open the pointer is still set, since
    // xcb_connect returns an object even then, and that object has to be released too.
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

bool X11StrutPanel::open(int top, int bottom) {
    // The strips are lengths from the screen's edges: scaled as a size is.
    const quorvalen::ScreenScale scale = quorvalen::screenScale(QGuiApplication::primaryScreen());
    top = quorvalen::toNativePixels(QSize(0, top), scale).height();
    bottom = quorvalen::toNativePixels(QSize(0, bottom), scale).height();
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_) != 0) {
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root,
                      static_cast<int16_t>(screen->width_in_pixels - 1),
                      static_cast<int16_t>(screen->height_in_pixels - 1), 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t dock = internAtom(connection_, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window,
                        internAtom(connection_, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    // left, right, top, bottom, then the start and end of each strip along its edge.
    const uint32_t strut[12] = {0,
                                0,
                                static_cast<uint32_t>(top),
                                static_cast<uint32_t>(bottom),
                                0,
                                0,
                                0,
                                0,
                                0,
                                screen->width_in_pixels - 1u,
                                0,
                                screen->width_in_pixels - 1u};
    // The older property takes the first four values of the same array. With native heights of 30
    // and 40 on a screen 1920 wide these are 0, 0, 30, 40, and the partial form adds 0 to 1919 as
    // the span of both strips.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, internAtom(connection_, "_NET_WM_STRUT"),
                        XCB_ATOM_CARDINAL, 32, 4, strut);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window,
                        internAtom(connection_, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
    return true;
}

}  // namespace testsupport
