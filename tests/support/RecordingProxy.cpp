/*
 * Relays one TCP connection between two loopback sockets on a background thread and keeps a copy
 * of what went each way. start() opens the listening socket before it launches the thread that
 * uses it. The copies are shared with the reading thread under a mutex, and an atomic flag,
 * checked between polls of at most 50 ms, ends the relay.
 */
#include "RecordingProxy.h"

#include "TestSupport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

RecordingProxy::~RecordingProxy() {
    // The flag has to be set before the join, or the join could wait forever; the listening socket
    // is closed last because the thread polls it.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listenFd_ >= 0) {
        close(listenFd_);
    }
}

bool RecordingProxy::start() {
    listenFd_ = listenLoopback(port_);
    if (listenFd_ < 0) {
        return false;
    }
    thread_ = std::thread([this] { relay(); });
    return true;
}

std::string RecordingProxy::fromClient() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return fromClient_;
}

std::string RecordingProxy::fromServer() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return fromServer_;
}

void RecordingProxy::relay() {
    int client = -1;
    pollfd waiting{listenFd_, POLLIN, 0};
    while (!stopping_ && client < 0) {
        if (poll(&waiting, 1, 50) > 0) {
            client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        }
    }
    int server = client < 0 ? -1 : connectLoopback(targetPort_);
    char buffer[65536];
    while (!stopping_ && client >= 0 && server >= 0) {
        pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(both, 2, 50) <= 0) {
            continue;
        }
        bool open = true;
        for (int side = 0; side < 2 && open; ++side) {
            if (both[side].revents == 0) {
                continue;
            }
            // A hangup or error sets revents as well, so a side that has gone is noticed here by a
            // result of 0 or less.
            ssize_t n = recv(both[side].fd, buffer, sizeof buffer, 0);
            int to = side == 0 ? server : client;
            if (n <= 0 || send(to, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
                open = false;
                break;
            }
            std::lock_guard<std::mutex> hold(mutex_);
            (side == 0 ? fromClient_ : fromServer_).append(buffer, static_cast<size_t>(n));
        }
        if (!open) {
            break;
        }
    }
    if (client >= 0) {
        close(client);
    }
    if (server >= 0) {
        close(server);
    }
}

}  // namespace testsupport
