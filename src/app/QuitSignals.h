#pragma once

#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <memory>

namespace quorvalen {

/// Turns the desktop's request to end the program (SIGTERM, as a session's logout sends, and SIGINT, the
/// terminal's Ctrl+C) into the program's own orderly quit: the handler only writes a byte to a pipe, and the
/// UI thread's event loop, nested ones included, runs `quit` when it reads it. `quit` runs once; requests
/// after it are ignored, as the quit it started is bounded. Signals of the crash handler are not touched.
///
/// One object at a time in a process. Thread: construct, run and destroy on the UI thread once the
/// application object exists; the signals may arrive on any thread. Destroying it puts the earlier
/// handlers back.
class QuitSignals {
public:
    explicit QuitSignals(std::function<void()> quit);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    /// False when the pipe or a handler could not be set up; the signals then end the process as before.
    bool installed() const { return installed_; }
    /// The program is ending (its message loop has returned): from now to the end of the process a request
    /// does nothing, also once the object is gone, instead of killing the program half-way through its own
    /// end. The handler stays installed, so a program started with exec gets the default back.
    void ignoreFurther();

private:
    void onRequest();

    std::function<void()> quit_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previousTerm_ {};
    struct sigaction previousInt_ {};
    bool termSet_ = false;
    bool intSet_ = false;
    bool installed_ = false;
    bool quitting_ = false;
};

}  // namespace quorvalen
