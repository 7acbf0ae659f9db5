/*
 * Walks the X window tree depth first from the root of the display's preferred screen and returns
 * the first window that passes the viewable, process and name checks. The constructor opens the
 * connection and picks the root; without a connection, find returns 0 at once. xcb allocates each
 * reply with malloc, so it is freed here after use. A null reply, as when a window goes away
 * during the walk, counts as no match.
 */
#include "ClientWindowFinder.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace demo {

namespace {

/// Deeper than any window manager nests a client window.
constexpr int kMaxDepth = 4;

// The 1 asks only for an atom that already exists: if the name is unknown to the server, the
// result is XCB_ATOM_NONE and no window can carry the property.
uint32_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const uint32_t atom = reply != nullptr ? reply->atom : static_cast<uint32_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

ClientWindowFinder::ClientWindowFinder() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, and it must still be released.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // With DISPLAY=:0.1 screenNumber is 1, so the iterator advances once.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;
}

ClientWindowFinder::~ClientWindowFinder() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

uint32_t ClientWindowFinder::find(pid_t pid) {
    if (connection_ == nullptr) {
        return 0;
    }
    const uint32_t pidAtom = internAtom(connection_, "_NET_WM_PID");
    return pidAtom == XCB_ATOM_NONE ? 0 : search(root_, pidAtom, pid, 0);
}

uint32_t ClientWindowFinder::search(uint32_t window, uint32_t pidAtom, pid_t pid, int depth) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    if (tree == nullptr) {
        return 0;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    uint32_t found = 0;
    for (int i = 0; i < count && found == 0; ++i) {
        if (isClientWindow(children[i], pidAtom, pid)) {
            found = children[i];
        } else if (depth + 1 < kMaxDepth) {
            // The root's children are checked at depth 0 and the recursion ends at depth 3, so
            // four levels are covered.
            found = search(children[i], pidAtom, pid, depth + 1);
        }
    }
    std::free(tree);
    return found;
}

bool ClientWindowFinder::isClientWindow(uint32_t window, uint32_t pidAtom, pid_t pid) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) {
        return false;
    }
    // The final 1 counts 32-bit units, hence the 4 bytes expected; an absent property or another
    // type gives 0.
    xcb_get_property_reply_t* owner = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    const bool ours =
        owner != nullptr && xcb_get_property_value_length(owner) == 4 &&
        *static_cast<const uint32_t*>(xcb_get_property_value(owner)) == static_cast<uint32_t>(pid);
    std::free(owner);
    if (!ours) {
        return false;
    }
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    const bool named = name != nullptr && std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                                      xcb_get_property_value_length(name)) == "Quorvalen";
    std::free(name);
    return named;
}

}  // namespace demo
