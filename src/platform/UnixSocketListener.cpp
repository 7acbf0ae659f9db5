/*
 * Turns a listening descriptor into accepted ones: a read notifier on the event loop starts the
 * accept loop, which hands each new connection to the callback until none is waiting. The state
 * that decides everything is fd_: below 0 means closed, so a second close() does nothing.
 */
#include "platform/UnixSocketListener.h"

#include "platform/PrivateSocket.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvalen {

UnixSocketListener::UnixSocketListener(int listenFd, std::function<void(int fd)> onConnection,
                                       QObject* parent)
    : QObject(parent), fd_(listenFd), onConnection_(std::move(onConnection)) {
    if (fd_ < 0) {
        return;
    }
    if (!makeNonBlocking(fd_)) {
        close();
        return;
    }
    notifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UnixSocketListener::acceptConnections);
}

UnixSocketListener::~UnixSocketListener() {
    close();
}

void UnixSocketListener::close() {
    if (fd_ < 0) {
        return;
    }
    if (notifier_ != nullptr) {
        // Possibly inside its own signal: switched off now, deleted once it has returned.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    ::close(fd_);
    fd_ = -1;
}

void UnixSocketListener::acceptConnections() {
    // The callback may delete the listener or close it, so each round tests the guard first and
    // only then reads the member fd_.
    const QPointer<UnixSocketListener> alive(this);
    while (alive && fd_ >= 0) {
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                // A signal or a peer that gave up while queued says nothing about the connections
                // behind it.
                continue;
            }
            // EAGAIN: all taken. Other failures (out of descriptors) wait for the next readiness.
            return;
        }
        onConnection_(connection);
    }
}

}  // namespace quorvalen
