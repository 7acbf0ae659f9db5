#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace quorvalen {

/// Accepts the connections to a listening Unix socket on the thread's event loop and hands each over as a
/// connected descriptor (close-on-exec), in place of Qt Network's local server (see UnixSocketStream).
///
/// Thread: the thread that made it, which must run an event loop. Ownership: owns the listening
/// descriptor; the receiver of a connection owns its descriptor.
class UnixSocketListener : public QObject {
public:
    /// Takes over the listening descriptor (made non-blocking); `onConnection` runs for each connection and
    /// may delete the listener. One below 0 makes a listener that is not listening.
    UnixSocketListener(int listenFd, std::function<void(int fd)> onConnection, QObject* parent = nullptr);
    ~UnixSocketListener() override;
    UnixSocketListener(const UnixSocketListener&) = delete;
    UnixSocketListener& operator=(const UnixSocketListener&) = delete;

    bool isListening() const { return fd_ >= 0; }
    /// Stops accepting and closes the listening descriptor.
    void close();

private:
    void acceptConnections();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void(int fd)> onConnection_;
};

}  // namespace quorvalen
