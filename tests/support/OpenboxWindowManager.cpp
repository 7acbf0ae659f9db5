#include "support/OpenboxWindowManager.h"

#include "support/X11Properties.h"

#include <algorithm>
#include <xcb/xcb.h>

namespace testsupport {

OpenboxWindowManager::~OpenboxWindowManager() {
    stop();
}

bool OpenboxWindowManager::start(const std::string& display, std::chrono::milliseconds timeout) {
    stop();
    home_ = std::make_unique<TempDir>();
    const std::vector<std::string> env = {
        "DISPLAY=" + display,
        "XDG_CONFIG_HOME=" + home_->file("config"),
        "XDG_CACHE_HOME=" + home_->file("cache"),
        "XDG_DATA_HOME=" + home_->file("data"),
    };
    if (!process_.start({"openbox", "--sm-disable", "--config-file", QUORVALEN_OPENBOX_CONFIG},
                        home_->file("openbox.log"), env)) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool ready = xcb_connection_has_error(connection) == 0 && waitUntilManaging(connection, timeout);
    xcb_disconnect(connection);
    return ready && process_.running();
}

bool OpenboxWindowManager::waitUntilManaging(xcb_connection_t* connection,
                                             std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                     std::chrono::steady_clock::now());
    };
    const xcb_window_t root = rootWindow(connection);
    for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"}) {
        if (!waitForProperty(connection, root, name, left())) {
            return false;
        }
    }
    // The window manager publishes those while it starts, and drops map requests that come before its event
    // loop runs. A window of our own that it takes into its client list (asked again each 250 ms until it
    // does) and lets go again shows that it handles requests, so no test window is lost that way.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    auto listed = [&] {
        const std::vector<uint32_t> clients = listProperty(connection, root, "_NET_CLIENT_LIST");
        return std::find(clients.begin(), clients.end(), probe) != clients.end();
    };
    bool taken = false;
    while (!taken && left().count() > 0) {
        xcb_map_window(connection, probe);
        taken = waitForPropertyChange(connection, root, "_NET_CLIENT_LIST", listed,
                                      std::min(left(), std::chrono::milliseconds(250)));
    }
    xcb_destroy_window(connection, probe);
    return taken && waitForPropertyChange(
                        connection, root, "_NET_CLIENT_LIST", [&] { return !listed(); }, left());
}

void OpenboxWindowManager::stop() {
    process_.stop();
}

}  // namespace testsupport
