#include "app/QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quorvalen {

namespace {

/// The pipe's write end while an object watches, else -1. Read by the handler, which may run on any thread.
std::atomic<int> requestFd{-1};

extern "C" void onQuitSignal(int) {
    // Only async-signal-safe calls; a full pipe already holds a request, so a failed write loses nothing.
    const int saved = errno;
    const int fd = requestFd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit) : quit_(std::move(quit)) {
    // Close-on-exec: the restart after an update replaces this process and must not inherit the pipe.
    if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { onRequest(); });
    requestFd.store(pipe_[1]);
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    // Interrupted system calls of the other threads go on as if nothing happened.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    termSet_ = sigaction(SIGTERM, &action, &previousTerm_) == 0;
    intSet_ = sigaction(SIGINT, &action, &previousInt_) == 0;
    installed_ = termSet_ && intSet_;
}

QuitSignals::~QuitSignals() {
    // The handlers go first, so none writes to a descriptor being closed.
    if (termSet_) {
        sigaction(SIGTERM, &previousTerm_, nullptr);
    }
    if (intSet_) {
        sigaction(SIGINT, &previousInt_, nullptr);
    }
    requestFd.store(-1);
    notifier_.reset();
    for (int& fd : pipe_) {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
}

void QuitSignals::ignoreFurther() {
    // The handler writes nowhere once no object watches; it is left in place rather than put back.
    requestFd.store(-1);
    termSet_ = false;
    intSet_ = false;
}

void QuitSignals::onRequest() {
    char bytes[64];
    while (read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    if (quitting_) {
        return;
    }
    quitting_ = true;
    if (quit_) {
        quit_();
    }
}

}  // namespace quorvalen
