#pragma once

#include <QJsonObject>
#include <QObject>

#include <functional>

namespace quorvalen {

class UnixSocketStream;

/// One end of the socket between the program and the web-page window's process: sends and receives the
/// messages of WebPageProtocol.h, one compact JSON object per line. A line that is too long or is not a
/// JSON object ends the connection: the other side is ours and never sends one, so it is not.
///
/// Thread: the thread that made it (the UI thread). Ownership: owns the socket.
class WebPageChannel : public QObject {
public:
    /// Takes over the connected socket's descriptor (one below 0 makes a closed channel). `onMessage` runs
    /// for each message received, `onClosed` once when the connection ends (either side); both may delete
    /// the channel.
    WebPageChannel(int fd, std::function<void(const QJsonObject&)> onMessage, std::function<void()> onClosed);
    ~WebPageChannel() override;

    /// Queues the message for sending; false when the connection is gone.
    bool send(const QJsonObject& message);
    bool isOpen() const;
    /// Ends the connection; `onClosed` does not run for it.
    void close();

private:
    void readLines();
    void end();

    UnixSocketStream* socket_;
    std::function<void(const QJsonObject&)> onMessage_;
    std::function<void()> onClosed_;
    bool ended_ = false;
};

}  // namespace quorvalen
