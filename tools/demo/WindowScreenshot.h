#pragma once

#include "ClientWindowFinder.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

namespace demo {

/// Takes the picture of the client's main window with ImageMagick's import once the window is mapped, the
/// sign-in had its chance and the window then had `settle` to paint what changed.
///
/// Thread: one thread, which calls `step` until it no longer answers Waiting.
class WindowScreenshot {
public:
    enum class Step { Waiting, Taken, Failed };

    /// file is where the picture goes; import's output goes to logPath.
    WindowScreenshot(std::string file, std::string logPath, std::chrono::milliseconds settle);

    /// Goes one step further. signedIn says whether the sign-in had its chance. Failed (see `message`) when
    /// the window did not appear within a minute, the sign-in did not come within a minute after it, or
    /// import failed.
    Step step(pid_t client, bool signedIn);
    /// What happened, for the user: where the picture went or why there is none.
    const std::string& message() const { return message_; }

private:
    Step fail(const std::string& message);

    std::string file_;
    std::string logPath_;
    std::chrono::milliseconds settle_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point mapped_;
    std::optional<std::chrono::steady_clock::time_point> signedIn_;
    ClientWindowFinder finder_;
    uint32_t window_ = 0;
    std::string message_;
};

}  // namespace demo
