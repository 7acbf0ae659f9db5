#pragma once

// The X server's replies as the platform's X11 helpers hold them, and the connection and root window they
// ask. Included only by the platform's own sources; QUORVALEN_HAVE_XCB tells them whether Qt runs on XCB
// here.

#include <QtGui/qtguiglobal.h>

#if __has_include(<xcb/xcb.h>) && QT_CONFIG(xcb)
#include <QGuiApplication>

#include <xcb/xcb.h>
#define QUORVALEN_HAVE_XCB 1
#endif

#include <cstdlib>
#include <memory>

namespace quorvalen {

#ifdef QUORVALEN_HAVE_XCB
/// A reply of libxcb's, which the caller frees with free().
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

/// Qt's connection to the X server; null without an application or where Qt runs on another platform.
inline xcb_connection_t* x11Connection() {
    auto* app = qGuiApp;
    auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

/// The root window of the connection's first screen, Qt's; XCB_NONE when the server has none.
inline xcb_window_t rootWindow(xcb_connection_t* connection) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : XCB_NONE;
}
#endif

}  // namespace quorvalen
