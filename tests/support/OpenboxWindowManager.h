#pragma once

#include "support/TestSupport.h"

#include <chrono>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace testsupport {

/// Openbox on a test's private X server, for window tests that need a window manager: minimising,
/// activation, stacking requests and the client list (_NET_CLIENT_LIST, the taskbar's source). It reads
/// only the configuration kept beside this file and keeps its own files in a temporary folder; it is
/// stopped by its process id when the object goes. Link `qt_test_xvfb_wm` to get one for the whole
/// program, started after the X server and before the QApplication.
class OpenboxWindowManager {
public:
    OpenboxWindowManager() = default;
    OpenboxWindowManager(const OpenboxWindowManager&) = delete;
    OpenboxWindowManager& operator=(const OpenboxWindowManager&) = delete;
    ~OpenboxWindowManager();

    /// Starts openbox on the display and waits until it manages the screen: it has published
    /// _NET_SUPPORTING_WM_CHECK and the work area on the root window and has taken a window of ours into
    /// its client list and let it go again. False when it did not come up in time or ended; `failure` then
    /// tells which step failed and why.
    bool start(const std::string& display,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));
    void stop();
    std::string log() const { return process_.log(); }
    std::string failure() const { return failure_.empty() ? process_.failure() : failure_; }

private:
    /// "" once openbox manages the screen, else the step it did not reach in time or when it ended.
    std::string waitUntilManaging(xcb_connection_t* connection, std::chrono::milliseconds timeout);

    std::unique_ptr<TempDir> home_;
    TestProcess process_;
    std::string failure_;
};

}  // namespace testsupport
