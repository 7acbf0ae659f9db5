/*
 * Plays the panel's side of the notification-area protocol over its own xcb connection. The
 * constructor creates a window, makes it the owner of the screen's tray selection and announces
 * it; clients then send their dock requests to that window, and dockRequests() drains the queue
 * and counts them.
 */
#include "support/FakeNotificationArea.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace testsupport {

namespace {

/// The opcode of an icon's request to dock, in the notification-area protocol.
constexpr uint32_t kRequestDock = 0;

}  // namespace

xcb_atom_t FakeNotificationArea::atom(const char* name) {
    // The 0 asks the server to create the atom if it does not exist yet, so this works before any
    // client has used the name.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t value = reply->atom;
    std::free(reply);
    return value;
}

FakeNotificationArea::FakeNotificationArea() {
    connection_ = xcb_connect(nullptr, &screenNumber_);
    // xcb_connect returns a connection object even on failure, so the destructor can still release
    // it; dockRequests() then finds no events and returns 0.
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The setup lists screens in order, so the default screen is reached by stepping; its number
    // also ends the selection's name, as in "_NET_SYSTEM_TRAY_S0" for screen 0.
    for (int i = 0; i < screenNumber_; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screens.data->root_visual, 0, nullptr);
    const xcb_atom_t selection = atom(("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber_)).c_str());
    opcode_ = atom("_NET_SYSTEM_TRAY_OPCODE");
    if (selection != XCB_ATOM_NONE) {
        xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
        // What a panel that starts sends, so that icons already waiting dock now.
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = window_;
        xcb_send_event(connection_, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&manager));
    }
    // Waiting for any reply flushes the requests and returns only after the server has handled
    // them, so the selection is already owned when the constructor ends.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

FakeNotificationArea::~FakeNotificationArea() { xcb_disconnect(connection_); }

int FakeNotificationArea::dockRequests() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit marks events sent by another client with SendEvent, as dock requests are;
        // without the mask they would not match.
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // The opcode is the second data word; the first carries a timestamp.
            if (message->type == opcode_ && message->format == 32 &&
                message->data.data32[1] == kRequestDock) {
                ++dockRequests_;
            }
        }
        std::free(event);
    }
    return dockRequests_;
}

}  // namespace testsupport
