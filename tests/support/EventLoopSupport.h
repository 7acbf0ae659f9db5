#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <chrono>
#include <functional>

namespace testsupport {

/// Delivers events (waiting for them) until the condition holds or the time-out passes; returns the condition.
inline bool processEventsUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const QDeadlineTimer deadline(timeout);
    QTimer wake;  // ends each wait in time to look at the clock
    wake.start(10);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// After a test ended event loops with `QCoreApplication::exit`, Qt makes every later loop return at once
/// until the application's own loop runs again; running it for one turn clears that for the next test.
inline void clearQuit() {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

}  // namespace testsupport
