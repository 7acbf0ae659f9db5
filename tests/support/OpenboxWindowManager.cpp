/*
 * Launches openbox on a given X display and reports success only once it has been seen managing a
 * window. The start prepares a temporary home, runs the process, then opens a short-lived xcb
 * connection on which waitUntilManaging watches root window properties and sends a probe window
 * through the client list. A failure to prepare the home is kept here, while later ones belong to
 * the process, and failure() prefers the former.
 */
#include "support/OpenboxWindowManager.h"

#include "support/X11Properties.h"

#include <algorithm>
#include <functional>
#include <xcb/xcb.h>

namespace testsupport {

OpenboxWindowManager::~OpenboxWindowManager() {
    stop();
}

bool OpenboxWindowManager::start(const std::string& display, std::chrono::milliseconds timeout) {
    // Makes a repeated start possible: the earlier process is stopped before its home folder is
    // replaced.
    stop();
    failure_.clear();
    home_ = std::make_unique<TempDir>();
    if (home_->path().empty()) {
        failure_ = "openbox was not started: " + home_->failure();
        return false;
    }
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
    // xcb_connect returns an object even when it fails, so the error is asked from it, and it is
    // disconnected in either case.
    const int connectionError = xcb_connection_has_error(connection);
    const std::string missed = connectionError != 0
                                   ? "the test's own connection to display " + display +
                                         " failed (xcb error " + std::to_string(connectionError) + ")"
                                   : waitUntilManaging(connection, timeout);
    xcb_disconnect(connection);
    if (!missed.empty()) {
        process_.noteProblem(missed);
        return false;
    }
    // Openbox may have ended just after the last step succeeded.
    return process_.running();
}

std::string OpenboxWindowManager::waitUntilManaging(xcb_connection_t* connection,
                                                    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Measured against one deadline, so all the steps share the timeout instead of each getting
    // its own.
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                     std::chrono::steady_clock::now());
    };
    // A quarter of a second at a time, so that a window manager that ended is seen then, not at the limit.
    const auto inSlices = [&](const std::function<bool(std::chrono::milliseconds)>& wait) {
        while (left().count() > 0 && process_.running()) {
            // The last slice shrinks to what remains: with 100 ms left it waits 100, not 250.
            if (wait(std::min(left(), std::chrono::milliseconds(250)))) {
                return true;
            }
        }
        return false;
    };
    // Asks whether the process still runs to tell a timeout from an early end, so it is called
    // straight after the failed wait.
    const auto missed = [&](const std::string& what) {
        return process_.running() ? what + " did not come within " + std::to_string(timeout.count()) + " ms"
                                  : "the test waited for " + what + " when it ended";
    };
    const xcb_window_t root = rootWindow(connection);
    for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"}) {
        if (!inSlices([&](auto slice) { return waitForProperty(connection, root, name, slice); })) {
            return missed(std::string("the root window's ") + name);
        }
    }
    // The window manager publishes those while it starts, and drops map requests that come before its event
    // loop runs. A window of our own that it takes into its client list (asked again each 250 ms until it
    // does) and lets go again shows that it handles requests, so no test window is lost that way.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t probe = xcb_generate_id(connection);
    // No attributes are set, so override-redirect stays off and the window manager is asked to
    // manage this window like an ordinary one.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    auto listed = [&] {
        const std::vector<uint32_t> clients = listProperty(connection, root, "_NET_CLIENT_LIST");
        return std::find(clients.begin(), clients.end(), probe) != clients.end();
    };
    const bool taken = inSlices([&](auto slice) {
        xcb_map_window(connection, probe);
        return waitForPropertyChange(connection, root, "_NET_CLIENT_LIST", listed, slice);
    });
    // Done before the result is looked at, so the probe goes on both paths; on success its removal
    // is what the next wait looks for.
    xcb_destroy_window(connection, probe);
    if (!taken) {
        return missed("a window of the test's in _NET_CLIENT_LIST");
    }
    // Waiting for the removal keeps the probe from turning up in a client list that a test reads
    // later.
    if (!inSlices([&](auto slice) {
            return waitForPropertyChange(
                connection, root, "_NET_CLIENT_LIST", [&] { return !listed(); }, slice);
        })) {
        return missed("the test's window to leave _NET_CLIENT_LIST");
    }
    return {};
}

void OpenboxWindowManager::stop() {
    // The home folder stays until the next start or the end of the object, so openbox.log outlives
    // the process.
    process_.stop();
}

}  // namespace testsupport
