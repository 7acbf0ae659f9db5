/*
 * Reads and awaits window properties over a plain XCB connection, and sends the window manager the
 * client messages a taskbar would send. A read turns a name into an atom and then asks for the
 * property; each step is a blocking round trip, and a failed one becomes an empty, zero or false
 * result. Requests go to the root window as events and are flushed, so the functions return before
 * the window manager has acted on them. A caller learns the outcome by reading the properties
 * again, by waiting for a change, or through the echo, which puts a question behind the requests
 * already sent.
 */
#include "support/X11Properties.h"

#include <cstdlib>
#include <memory>
#include <poll.h>

namespace testsupport {

namespace {

// XCB allocates replies and events with malloc and leaves them to the caller, so the deleter is
// free and not delete.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> own(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

// Null when the atom cannot be had or the request fails, as for a window already destroyed. A
// property that is merely not set still gives a reply, with type XCB_NONE and format 0, so callers
// test for both. The length counts 4-byte units: 1 << 16 of them is 256 KiB at most, and a longer
// value comes back cut.
Owned<xcb_get_property_reply_t> getProperty(xcb_connection_t* connection, xcb_window_t window,
                                            const std::string& name) {
    const xcb_atom_t atom = internAtom(connection, name);
    if (atom == XCB_ATOM_NONE) {
        return own<xcb_get_property_reply_t>(nullptr);
    }
    return own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
        nullptr));
}

}  // namespace

// The 0 is only_if_exists: the server creates a missing atom, so XCB_ATOM_NONE here means a failed
// request and not an unused name.
xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name) {
    auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The setup data came with the connection, so this costs no round trip; the connection must have
// been opened successfully.
xcb_window_t rootWindow(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

std::vector<uint32_t> listProperty(xcb_connection_t* connection, xcb_window_t window,
                                   const std::string& name) {
    auto reply = getProperty(connection, window, name);
    // The format of a property that is not set is 0, so it ends here too, together with lists of
    // 8-bit or 16-bit items.
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are three items.
    return std::vector<uint32_t>(items, items + xcb_get_property_value_length(reply.get()) / 4);
}

std::string textProperty(xcb_connection_t* connection, xcb_window_t window, const std::string& name) {
    auto reply = getProperty(connection, window, name);
    if (!reply || reply->format != 8) {
        return {};
    }
    // The value has no terminating null, so its length has to be passed along.
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

bool waitForPropertyChange(xcb_connection_t* connection, xcb_window_t window, const std::string& name,
                           const std::function<bool()>& check, std::chrono::milliseconds timeout) {
    const xcb_atom_t atom = internAtom(connection, name);
    if (atom == XCB_ATOM_NONE) {
        return false;
    }
    // Select first and look second, so a change in between still wakes the wait.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // This replaces the event mask that this connection had on the window; the masks of other
    // clients stay as they are.
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    // Neither xcb_poll_for_event nor poll sends what is queued, and the check need not talk to the
    // server, so the selection has to be pushed out here.
    xcb_flush(connection);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool holds = check();
    while (!holds) {
        // Queued events are taken before any sleep: XCB may have read them from the socket while
        // it waited for a reply, for example inside the check, and poll would not report those.
        Owned<xcb_generic_event_t> event = own(xcb_poll_for_event(connection));
        if (!event) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The remainder is cut to whole milliseconds, so less than one counts as timed out. A
            // broken connection ends the wait at once.
            if (xcb_connection_has_error(connection) != 0 || left.count() <= 0) {
                return false;
            }
            pollfd ready{xcb_get_file_descriptor(connection), POLLIN, 0};
            // The result is not needed: input, time-out and interruption all lead back to the top,
            // where the queue and the deadline are looked at again.
            poll(&ready, 1, static_cast<int>(left.count()));
            continue;
        }
        // The top bit marks an event sent by another client, and the mask drops it: 0x9C becomes
        // 0x1C, which is 28, a property change.
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            // The check runs only for this window and this property. A deletion is reported as a
            // change too, so a check may also wait for a property to go.
            holds = change->window == window && change->atom == atom && check();
        }
    }
    return true;
}

bool waitForProperty(xcb_connection_t* connection, xcb_window_t window, const std::string& name,
                     std::chrono::milliseconds timeout) {
    return waitForPropertyChange(
        connection, window, name,
        [&] {
            auto current = getProperty(connection, window, name);
            // A property set to an empty value still has a type, so it counts as present.
            return current && current->type != XCB_NONE;
        },
        timeout);
}

ServerGeometry serverGeometry(xcb_connection_t* connection, xcb_window_t window) {
    const auto geometry =
        own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    // The geometry reply's own position is relative to the parent, which may be the window
    // manager's frame. Translating the window's 0, 0 to the root avoids that: at 4, 24 inside a
    // frame at 100, 50, with no borders, the origin is 104, 74.
    const auto origin = own(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, rootWindow(connection), 0, 0), nullptr));
    if (!geometry || !origin) {
        return {};
    }
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

bool isViewable(xcb_connection_t* connection, xcb_window_t window) {
    auto attributes = own(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void requestClose(xcb_connection_t* connection, xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // The event goes to the root window, so this field is what tells the window manager which
    // window is meant.
    message.window = window;
    message.type = internAtom(connection, "_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2;  // the request comes from a pager or taskbar
    xcb_send_event(connection, 0, rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

MaximizedOn maximizedOn(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t vertical = internAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horizontal = internAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
    MaximizedOn on;
    for (const uint32_t atom : listProperty(connection, window, "_NET_WM_STATE")) {
        // The state list can name both directions in any order, so a direction once found is kept
        // while the rest is read.
        on.vertically = on.vertically || atom == vertical;
        on.horizontally = on.horizontally || atom == horizontal;
    }
    return on;
}

namespace {

/// Asks the window manager to add or remove up to two states of the window's _NET_WM_STATE.
void requestStates(xcb_connection_t* connection, xcb_window_t window, bool add, xcb_atom_t first, xcb_atom_t second) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = internAtom(connection, "_NET_WM_STATE");
    message.data.data32[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
    message.data.data32[1] = first;
    message.data.data32[2] = second;
    message.data.data32[3] = 2;  // the request comes from a pager or taskbar
    xcb_send_event(connection, 0, rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

}  // namespace

void requestMaximized(xcb_connection_t* connection, xcb_window_t window, bool maximized, Maximize directions) {
    const xcb_atom_t vertical = internAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horizontal = internAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
    // Both directions travel in one message. Both sends vertical then horizontal, Vertically sends
    // vertical and none, Horizontally sends horizontal and none.
    requestStates(connection, window, maximized, directions == Maximize::Horizontally ? horizontal : vertical,
                  directions == Maximize::Both ? horizontal : XCB_ATOM_NONE);
}

void requestDemandsAttention(xcb_connection_t* connection, xcb_window_t window) {
    requestStates(connection, window, true, internAtom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION"),
                  XCB_ATOM_NONE);
}

WindowManagerEcho::WindowManagerEcho(xcb_connection_t* connection)
    : connection_(connection),
      window_(xcb_generate_id(connection)),
      extents_(internAtom(connection, "_NET_FRAME_EXTENTS")) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window_, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_flush(connection);
}

// The connection is borrowed and must outlive the echo; only the window is given back.
WindowManagerEcho::~WindowManagerEcho() {
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
}

// The server handles one connection's requests in order, so the old answer is deleted before the
// new question is passed on.
void WindowManagerEcho::ask() {
    // The last answer goes first: the window manager sets the property again as it answers.
    xcb_delete_property(connection_, window_, extents_);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = internAtom(connection_, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection_, 0, rootWindow(connection_),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

// Asks the server once and does not wait for the window manager, so a caller repeats it until it
// holds. Only the type is looked at, not the extents themselves.
bool WindowManagerEcho::answered() const {
    const auto reply = own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window_, extents_, XCB_GET_PROPERTY_TYPE_ANY, 0, 4),
        nullptr));
    return reply && reply->type != XCB_NONE;
}

}  // namespace testsupport
