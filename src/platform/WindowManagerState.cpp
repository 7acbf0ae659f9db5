#include "WindowManagerState.h"

#include "platform/XcbReply.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <vector>

namespace quorvalen {

namespace {

#ifdef QUORVALEN_HAVE_XCB
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

/// The atoms of the window's _NET_WM_STATE as the server has it now; nullopt when the server cannot be asked.
std::optional<std::vector<xcb_atom_t>> x11States(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return std::nullopt;
    }
    // Interned once for the program's one connection.
    static const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    if (state == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), state,
                                                XCB_ATOM_ATOM, 0, 64),
                               nullptr),
        &std::free);
    if (!reply) {
        return std::nullopt;
    }
    std::vector<xcb_atom_t> states;
    if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
    }
    return states;
}

xcb_atom_t namedAtom(const char* name) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr && x11->connection() != nullptr ? atom(x11->connection(), name) : XCB_ATOM_NONE;
}

std::optional<MaximizedDirections> x11Maximized(const QWidget& window) {
    const std::optional<std::vector<xcb_atom_t>> states = x11States(window);
    if (!states) {
        return std::nullopt;
    }
    static const xcb_atom_t vertical = namedAtom("_NET_WM_STATE_MAXIMIZED_VERT");
    static const xcb_atom_t horizontal = namedAtom("_NET_WM_STATE_MAXIMIZED_HORZ");
    MaximizedDirections directions;
    for (const xcb_atom_t held : *states) {
        directions.vertically = directions.vertically || held == vertical;
        directions.horizontally = directions.horizontally || held == horizontal;
    }
    return directions;
}

/// The root window of the screen the window is on; XCB_WINDOW_NONE when the server cannot tell.
xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    XcbReply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    return reply ? reply->root : XCB_WINDOW_NONE;
}

/// Sends the ICCCM request to iconify the window; false when it could not be sent.
bool x11Iconify(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return false;
    }
    static const xcb_atom_t changeState = atom(connection, "WM_CHANGE_STATE");
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = rootOf(connection, id);
    if (changeState == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) {
        return false;
    }
    constexpr uint32_t kIconicState = 3;  // ICCCM's WM_STATE value
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = changeState;
    request.data.data32[0] = kIconicState;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    return true;
}
#endif

}  // namespace

MaximizedDirections maximizedDirections(const QWidget& window) {
    if (!window.isWindow() || window.isHidden() || window.windowHandle() == nullptr) {
        return {};
    }
    if (window.isFullScreen()) {
        return {true, true};
    }
#ifdef QUORVALEN_HAVE_XCB
    if (const std::optional<MaximizedDirections> directions = x11Maximized(window)) {
        return *directions;
    }
#endif
    const bool maximized = window.isMaximized() || window.isFullScreen();
    return {maximized, maximized};
}

bool demandsAttention(const QWidget& window) {
    if (!window.isWindow() || window.isHidden() || window.windowHandle() == nullptr) {
        return false;
    }
#ifdef QUORVALEN_HAVE_XCB
    if (const std::optional<std::vector<xcb_atom_t>> states = x11States(window)) {
        static const xcb_atom_t attention = namedAtom("_NET_WM_STATE_DEMANDS_ATTENTION");
        return attention != XCB_ATOM_NONE && std::find(states->begin(), states->end(), attention) != states->end();
    }
#endif
    return false;
}

void minimizeKeepingState(QWidget& window) {
#ifdef QUORVALEN_HAVE_XCB
    const bool shown = window.isWindow() && !window.isHidden() && window.windowHandle() != nullptr;
    if (shown && !window.isMinimized() && x11Iconify(window)) {
        return;
    }
#endif
    window.showMinimized();
}

void restoreKeepingState(QWidget& window) {
#ifdef QUORVALEN_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    const bool shown = window.isWindow() && !window.isHidden() && window.windowHandle() != nullptr;
    if (shown && connection != nullptr) {
        // A no-op for a window that is mapped already.
        xcb_map_window(connection, static_cast<xcb_window_t>(window.winId()));
        xcb_flush(connection);
        return;
    }
#endif
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
}

}  // namespace quorvalen
