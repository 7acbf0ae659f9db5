/*
 * Asks the X server about a window's state and sends it minimize and map requests over Qt's own
 * connection, falling back on Qt's widget calls where XCB is not built in or there is no
 * connection. The queries share x11States, which blocks for the server's reply and keeps two
 * outcomes apart: nullopt when there was no answer, and an empty list when the window holds no
 * state. Each X11 path is entered only after isShownWindow has passed, because winId() would
 * otherwise create a native window. The requests are flushed but not awaited, so the window's
 * state may change some time after a call returns.
 */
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
// Sends the request and waits for its reply in one expression, so each call costs a round trip;
// the callers keep the result in function statics. The 0 is only_if_exists, which lets the server
// create an unknown name, so XCB_ATOM_NONE here means that the request failed.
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
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    // Interned once for the program's one connection.
    static const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    if (state == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    // The first 0 keeps the property on the server instead of deleting it after the read. Offset
    // and length count 32-bit units, so at most 64 atoms are fetched.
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
    // A property that was never set comes back with type None and format 0, which leaves the list
    // empty: a valid answer, not a failure. The value length is in bytes and an atom takes 4, so 8
    // bytes give 2 atoms.
    if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
    }
    return states;
}

xcb_atom_t namedAtom(const char* name) {
    xcb_connection_t* connection = x11Connection();
    return connection != nullptr ? atom(connection, name) : XCB_ATOM_NONE;
}

std::optional<MaximizedDirections> x11Maximized(const QWidget& window) {
    const std::optional<std::vector<xcb_atom_t>> states = x11States(window);
    if (!states) {
        return std::nullopt;
    }
    // Looked up only after x11States has had a reply, so a connection is there when the statics
    // are initialised.
    static const xcb_atom_t vertical = namedAtom("_NET_WM_STATE_MAXIMIZED_VERT");
    static const xcb_atom_t horizontal = namedAtom("_NET_WM_STATE_MAXIMIZED_HORZ");
    MaximizedDirections directions;
    for (const xcb_atom_t held : *states) {
        // Each direction is gathered separately: a list holding only the vertical atom gives
        // {true, false}.
        directions.vertically = directions.vertically || held == vertical;
        directions.horizontally = directions.horizontally || held == horizontal;
    }
    return directions;
}

/// Sends the ICCCM request to iconify the window, to the root window of Qt's screen; false when it could not
/// be sent.
bool x11Iconify(const QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return false;
    }
    static const xcb_atom_t changeState = atom(connection, "WM_CHANGE_STATE");
    const xcb_window_t root = rootWindow(connection);
    if (changeState == XCB_ATOM_NONE || root == XCB_NONE) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    constexpr uint32_t kIconicState = 3;  // ICCCM's WM_STATE value
    // Zero-initialised, so the four data words after the first go out as 0.
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = changeState;
    request.data.data32[0] = kIconicState;
    // The event goes to the root window with the masks a window manager selects there; the window
    // to iconify is named only in the event's window field.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    // XCB buffers requests, so without the flush this one could wait until something else is sent.
    xcb_flush(connection);
    // Means that the request was sent, not that the window manager has acted on it.
    return true;
}
#endif

/// A top-level window that is shown and has its native window (which may be minimized).
bool isShownWindow(const QWidget& window) {
    // A minimized window is not hidden in Qt's sense and passes. Asking for windowHandle() does
    // not create the native window, as winId() would.
    return window.isWindow() && !window.isHidden() && window.windowHandle() != nullptr;
}

}  // namespace

MaximizedDirections maximizedDirections(const QWidget& window) {
    if (!isShownWindow(window)) {
        return {};
    }
    // Answered before the server is asked, because a full-screen window need not carry the
    // maximized atoms; callers see it as maximized both ways.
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
    if (!isShownWindow(window)) {
        return false;
    }
#ifdef QUORVALEN_HAVE_XCB
    if (const std::optional<std::vector<xcb_atom_t>> states = x11States(window)) {
        static const xcb_atom_t attention = namedAtom("_NET_WM_STATE_DEMANDS_ATTENTION");
        // Without the XCB_ATOM_NONE test, a failed lookup would be searched for as if it were a
        // real state.
        return attention != XCB_ATOM_NONE && std::find(states->begin(), states->end(), attention) != states->end();
    }
#endif
    return false;
}

void minimizeKeepingState(QWidget& window) {
#ifdef QUORVALEN_HAVE_XCB
    // A window that is hidden, already minimized or whose request could not be sent falls through
    // to Qt's own call.
    if (isShownWindow(window) && !window.isMinimized() && x11Iconify(window)) {
        return;
    }
#endif
    window.showMinimized();
}

void restoreKeepingState(QWidget& window) {
#ifdef QUORVALEN_HAVE_XCB
    xcb_connection_t* connection = x11Connection();
    if (isShownWindow(window) && connection != nullptr) {
        // A no-op for a window that is mapped already.
        xcb_map_window(connection, static_cast<xcb_window_t>(window.winId()));
        xcb_flush(connection);
        return;
    }
#endif
    // Clears only the minimized bit, so a maximized bit stays in the state that show() then
    // applies.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
}

}  // namespace quorvalen
