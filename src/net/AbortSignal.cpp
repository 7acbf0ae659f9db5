#include "AbortSignal.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

AbortSignal::AbortSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AbortSignal::~AbortSignal() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void AbortSignal::Raise() {
    raised_ = true;
    if (fd_ < 0) {
        return;
    }
    // The counter only grows (nobody reads it), so the descriptor stays readable.
    const uint64_t one = 1;
    ssize_t written;
    do {
        written = write(fd_, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}
