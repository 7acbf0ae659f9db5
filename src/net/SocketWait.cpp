/*
 * Turns poll into waits that end by readiness, time or an abort signal, and adds a receive that
 * survives interruption. Both public waits share one loop and differ only in the event they ask
 * for.
 */
#include "SocketWait.h"

#include "AbortSignal.h"

#include "base/ZString.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>

namespace socketwait {

namespace {

int waitFor(int fd, short events, long long microseconds, const AbortSignal* abort) {
    using Clock = std::chrono::steady_clock;
    // On the steady clock, so a change of the wall clock neither stretches nor shortens the wait.
    auto deadline = Clock::now() + std::chrono::microseconds(microseconds < 0 ? 0 : microseconds);
    for (;;) {
        int timeoutMs = -1;
        if (microseconds >= 0) {
            // 1500 microseconds left become (1500 + 999) / 1000 = 2 ms.
            auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
            // Round up so a short wait is not turned into a busy poll of 0 ms.
            timeoutMs = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
        }
        if (abort != nullptr && abort->IsRaised()) {
            return kAborted;
        }
        // Without a signal the second descriptor is -1, an entry poll ignores.
        pollfd entries[2] = {{fd, events, 0}, {abort != nullptr ? abort->Fd() : -1, POLLIN, 0}};
        int result = poll(entries, 2, timeoutMs);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0) {
            return -1;
        }
        // Checked before the descriptor's result, so an abort wins even when data is ready too.
        if (abort != nullptr && abort->IsRaised()) {
            return kAborted;
        }
        return entries[0].revents != 0 ? 1 : 0;
    }
}

}  // namespace

int WaitReadable(int fd, long long microseconds, const AbortSignal* abort) {
    return waitFor(fd, POLLIN, microseconds, abort);
}

int WaitWritable(int fd, long long microseconds, const AbortSignal* abort) {
    return waitFor(fd, POLLOUT, microseconds, abort);
}

// An empty datagram returns 0, a failure -1 with the buffer's length left as it was. No NUL is
// written behind the bytes.
int ReceiveFrom(int fd, ZString* buffer, sockaddr_in* source) {
    socklen_t sourceLength = sizeof *source;
    ssize_t got;
    do {
        got = recvfrom(fd, buffer->data, static_cast<size_t>(buffer->capacity), 0,
                       reinterpret_cast<sockaddr*>(source), &sourceLength);
    } while (got < 0 && errno == EINTR);
    if (got >= 0) {
        buffer->length = static_cast<int>(got);
    }
    return static_cast<int>(got);
}

}  // namespace socketwait
