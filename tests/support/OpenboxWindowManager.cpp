#include "support/OpenboxWindowManager.h"

#include "support/X11Properties.h"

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
    bool ready = xcb_connection_has_error(connection) == 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"}) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ready = ready && waitForProperty(connection, rootWindow(connection), name, left);
    }
    xcb_disconnect(connection);
    return ready && process_.running();
}

void OpenboxWindowManager::stop() {
    process_.stop();
}

}  // namespace testsupport
