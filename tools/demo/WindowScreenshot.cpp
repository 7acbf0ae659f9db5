/*
 * Takes a screenshot as a chain of waits that the caller polls: the client's window appears, the
 * sign-in comes, the window settles, then import runs. Each call of step goes through the
 * conditions from the top and returns at the first one not met yet. The times kept in the members
 * let each wait be measured from the end of the one before.
 */
#include "WindowScreenshot.h"

#include "support/TestSupport.h"

namespace demo {

namespace {

using namespace std::chrono_literals;

constexpr auto kWindowLimit = 60s;
constexpr auto kSignInLimit = 60s;
constexpr auto kImportLimit = 30s;

}  // namespace

WindowScreenshot::WindowScreenshot(std::string file, std::string logPath, std::chrono::milliseconds settle)
    : file_(std::move(file)),
      logPath_(std::move(logPath)),
      settle_(settle),
      started_(std::chrono::steady_clock::now()) {}

WindowScreenshot::Step WindowScreenshot::fail(const std::string& message) {
    message_ = message;
    return Step::Failed;
}

WindowScreenshot::Step WindowScreenshot::step(pid_t client, bool signedIn) {
    const auto now = std::chrono::steady_clock::now();
    if (!finder_.connected()) {
        return fail("No picture: the X display could not be opened.");
    }
    if (window_ == 0) {
        window_ = finder_.find(client);
        if (window_ == 0) {
            return now - started_ > kWindowLimit ? fail("No picture: the client's window did not appear.")
                                                 : Step::Waiting;
        }
        // The sign-in limit counts from here, so a window that took 50 s to appear still leaves 60
        // s for the sign-in.
        mapped_ = now;
    }
    if (!signedIn) {
        return now - mapped_ > kSignInLimit ? fail("No picture: the client did not sign in in time.")
                                            : Step::Waiting;
    }
    // Set once, so that later calls do not start the settling time again.
    if (!signedIn_) {
        signedIn_ = now;
    }
    if (now - *signedIn_ < settle_) {
        return Step::Waiting;
    }
    if (testsupport::runCommand({"import", "-window", std::to_string(window_), file_}, kImportLimit,
                                logPath_) != 0) {
        return fail("No picture: import failed: " + testsupport::readFile(logPath_));
    }
    message_ = "Screenshot saved: " + file_;
    return Step::Taken;
}

}  // namespace demo
