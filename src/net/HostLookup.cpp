/*
 * Tries the host as a dotted quad first and otherwise hands it to a detached thread that calls
 * getaddrinfo. Thread and caller share one `Answer`: the thread stores its result under the mutex,
 * then writes to the eventfd that the caller polls together with the abort signal.
 */
#include "HostLookup.h"

#include "AbortSignal.h"
#include "InetAddress.h"
#include "SocketWait.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace hostlookup {

namespace {

/// What the helper and the waiting caller share; whichever lets go last frees it.
struct Answer {
    ~Answer() {
        if (doneFd >= 0) {
            close(doneFd);
        }
    }
    int doneFd = -1;  // readable once the helper has answered
    std::mutex mutex;
    bool done = false;
    bool found = false;
    in_addr address{};
};

// Runs on the helper thread. getaddrinfo works on locals, so the mutex is held only to store the
// result, not during the slow look-up.
void lookUp(const std::string& host, Answer& answer) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    bool found = getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0 && result != nullptr;
    in_addr address{};
    if (found) {
        address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
    }
    if (result != nullptr) {
        freeaddrinfo(result);
    }
    std::lock_guard<std::mutex> hold(answer.mutex);
    answer.found = found;
    answer.address = address;
    answer.done = true;
}

}  // namespace

bool Resolve(const std::string& host, sockaddr_in* out, const AbortSignal& abort) {
    if (out == nullptr || host.empty() || abort.IsRaised()) {
        return false;
    }
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    if (inetaddress::ParseDottedQuad(host.c_str(), &out->sin_addr)) {
        return true;
    }
    auto answer = std::make_shared<Answer>();
    answer->doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (answer->doneFd < 0) {
        return false;
    }
    try {
        // Both captures are copies: after an abort the caller's string may be gone while the
        // thread still runs, and the shared pointer keeps the descriptor open for its write.
        std::thread([answer, host] {
            lookUp(host, *answer);
            const uint64_t one = 1;
            ssize_t written;
            do {
                written = write(answer->doneFd, &one, sizeof one);
            } while (written < 0 && errno == EINTR);
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be started, so nobody would ever signal the descriptor.
        return false;
    }
    for (;;) {
        int waited = socketwait::WaitReadable(answer->doneFd, -1, &abort);
        if (waited == socketwait::kAborted) {
            return false;
        }
        std::lock_guard<std::mutex> hold(answer->mutex);
        // Looked at before the wait's own error, so an answer that is already there still counts.
        // A wake-up without an answer waits again.
        if (answer->done) {
            out->sin_addr = answer->address;
            return answer->found;
        }
        if (waited < 0) {
            return false;
        }
    }
}

}  // namespace hostlookup
