#pragma once

#include <QObject>

#include <functional>

namespace quorvalen {

class UnixSocketListener;
class UnixSocketStream;

/// Serves the owning instance's socket (see InstanceLock) on the UI thread: "show" runs `onShow`, "exit" runs
/// `onExit` and then stops listening, as the instance is ending. Each request is answered with "done" once
/// its handler has run, which ends the asker's wait. Connections from another user (SO_PEERCRED) are
/// dropped unread; so are lines that are too long or unknown.
///
/// Thread: UI thread, after the Qt application object exists. Ownership: takes the listening socket.
class InstanceServer : public QObject {
public:
    InstanceServer(int listenFd, std::function<void()> onShow, std::function<void()> onExit);
    ~InstanceServer() override;
    /// False when the socket could not be taken over.
    bool isListening() const;

private:
    void accept(int fd);
    void readRequest(UnixSocketStream* connection);

    UnixSocketListener* server_;
    std::function<void()> onShow_;
    std::function<void()> onExit_;
};

}  // namespace quorvalen
