#pragma once

#include <QObject>

#include <chrono>

namespace quorvalen {

/// How long the user has given no input. On X11 it is the server's own count (the screen-saver
/// extension), which covers input to every program on the display; elsewhere (Wayland, the offscreen
/// platform) or when the server lacks the extension, the time since the last key, pointer or touch event
/// this application received.
///
/// Thread: UI thread, after the application object exists. Ownership: the caller's; it watches the
/// application's events for its lifetime. Errors: a failed server query falls back to the application's
/// own count for that call.
class UserIdleTime : public QObject {
public:
    UserIdleTime();
    ~UserIdleTime() override;
    UserIdleTime(const UserIdleTime&) = delete;
    UserIdleTime& operator=(const UserIdleTime&) = delete;

    std::chrono::milliseconds idleTime() const;
    /// True when the X server's count is used.
    bool usesServer() const { return server_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool server_ = false;
    std::chrono::steady_clock::time_point lastInput_;
};

}  // namespace quorvalen
