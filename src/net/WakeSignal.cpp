#include "WakeSignal.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void WakeSignal::Notify() {
    if (fd_ < 0) {
        return;
    }
    const uint64_t one = 1;
    ssize_t written;
    do {
        written = write(fd_, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
}

void WakeSignal::Drain() {
    if (fd_ < 0) {
        return;
    }
    // One read takes the whole count (not a semaphore); nonblocking, so an empty counter just fails.
    uint64_t count = 0;
    ssize_t taken;
    do {
        taken = read(fd_, &count, sizeof count);
    } while (taken < 0 && errno == EINTR);
}
