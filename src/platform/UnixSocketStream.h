#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace quorvalen {

/// A connected Unix stream socket served by the thread's event loop: what arrives is buffered and read by
/// lines, what is written is queued and sent as the socket takes it. It stands in for Qt Network's local
/// socket, which would bring Qt Network and the Kerberos and proxy libraries behind it into every start for
/// the two small private sockets the program serves (see PrivateSocket.h).
///
/// Thread: the thread that made it, which must run an event loop. Ownership: owns the descriptor.
class UnixSocketStream : public QObject {
public:
    /// Takes over the connected descriptor (made non-blocking); one below 0 makes a closed stream.
    explicit UnixSocketStream(int fd, QObject* parent = nullptr);
    ~UnixSocketStream() override;
    UnixSocketStream(const UnixSocketStream&) = delete;
    UnixSocketStream& operator=(const UnixSocketStream&) = delete;

    /// `onReadable` runs when bytes have arrived, `onClosed` once when the stream ends other than by abort():
    /// the other end closed (after `onReadable` for the last bytes), the connection failed, or
    /// closeAfterWriting finished. Either may delete the stream.
    void setHandlers(std::function<void()> onReadable, std::function<void()> onClosed);

    int descriptor() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

    qint64 bytesAvailable() const { return input_.size(); }
    bool canReadLine() const { return input_.contains('\n'); }
    /// The next line with its '\n', or the next maxSize bytes when no line ends within them.
    QByteArray readLine(qint64 maxSize);

    /// Queues the bytes; false when the stream is closed.
    bool write(const QByteArray& bytes);
    /// Closes once everything queued is sent (at once when nothing is).
    void closeAfterWriting();
    /// Closes at once and drops what is queued; `onClosed` does not run for it.
    void abort();

private:
    void readAvailable();
    void sendQueued();
    void end();
    void closeDescriptor();

    int fd_ = -1;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QByteArray input_;
    QByteArray output_;
    bool closing_ = false;
    std::function<void()> onReadable_;
    std::function<void()> onClosed_;
};

}  // namespace quorvalen
