/*
 * Moves bytes between a non-blocking socket and two buffers, driven by a read and a write
 * notifier. Reading empties the socket into input_ before the readable handler runs; writing tries
 * to send at once and leaves the rest of output_ to the write notifier. The peer's close, a
 * failure and a finished closeAfterWriting() all meet in end(), which closes before it reports, so
 * the closed handler runs at most once.
 */
#include "platform/UnixSocketStream.h"

#include "platform/PrivateSocket.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvalen {

namespace {

constexpr qsizetype kReadChunk = 16 * 1024;

}  // namespace

UnixSocketStream::UnixSocketStream(int fd, QObject* parent) : QObject(parent), fd_(fd) {
    if (fd_ < 0) {
        return;
    }
    if (!makeNonBlocking(fd_)) {
        closeDescriptor();
        return;
    }
    readNotifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &UnixSocketStream::readAvailable);
    writeNotifier_ = new QSocketNotifier(static_cast<qintptr>(fd_), QSocketNotifier::Write, this);
    // A socket with room is writable nearly all the time, so this notifier would fire again and
    // again with nothing queued. It is on only after a send that would have blocked.
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &UnixSocketStream::sendQueued);
}

UnixSocketStream::~UnixSocketStream() {
    closeDescriptor();
}

void UnixSocketStream::setHandlers(std::function<void()> onReadable, std::function<void()> onClosed) {
    onReadable_ = std::move(onReadable);
    onClosed_ = std::move(onClosed);
}

QByteArray UnixSocketStream::readLine(qint64 maxSize) {
    const qsizetype newline = input_.indexOf('\n');
    // With "ab\ncd" buffered the newline is at 2, so 3 bytes are returned and "cd" stays. A
    // maxSize of 0 or less sets no limit.
    qsizetype length = newline < 0 ? input_.size() : newline + 1;
    if (maxSize > 0 && length > maxSize) {
        length = static_cast<qsizetype>(maxSize);
    }
    QByteArray line = input_.left(length);
    input_.remove(0, length);
    return line;
}

// True means queued, not delivered: the send tried here may fail and run the closed handler before
// this returns.
bool UnixSocketStream::write(const QByteArray& bytes) {
    if (fd_ < 0 || closing_) {
        return false;
    }
    output_.append(bytes);
    sendQueued();
    return true;
}

void UnixSocketStream::closeAfterWriting() {
    closing_ = true;
    if (output_.isEmpty()) {
        end();
    }
}

void UnixSocketStream::abort() {
    output_.clear();
    closeDescriptor();
}

void UnixSocketStream::readAvailable() {
    bool ended = false;
    bool arrived = false;
    while (fd_ >= 0) {
        char chunk[kReadChunk];
        const ssize_t count = ::read(fd_, chunk, sizeof chunk);
        if (count > 0) {
            input_.append(chunk, static_cast<qsizetype>(count));
            arrived = true;
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A count of 0 is the peer's end of stream, while EAGAIN only says that nothing more is
        // there for now.
        ended = count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    const QPointer<UnixSocketStream> alive(this);
    if (arrived && onReadable_) {
        // A copy: the handler may replace the handlers while it runs.
        const std::function<void()> handler = onReadable_;
        handler();
    }
    if (alive && ended) {
        end();
    }
}

void UnixSocketStream::sendQueued() {
    while (fd_ >= 0 && !output_.isEmpty()) {
        // MSG_NOSIGNAL: a peer that is gone is a closed stream, not SIGPIPE for the program.
        const ssize_t sent =
            ::send(fd_, output_.constData(), static_cast<std::size_t>(output_.size()), MSG_NOSIGNAL);
        if (sent > 0) {
            output_.remove(0, static_cast<qsizetype>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier_->setEnabled(true);
            return;
        }
        end();
        return;
    }
    if (writeNotifier_ != nullptr) {
        writeNotifier_->setEnabled(false);
    }
    if (closing_) {
        end();
    }
}

void UnixSocketStream::end() {
    if (fd_ < 0) {
        return;
    }
    // With fd_ already below 0, a write() from inside the handler returns false and a nested end()
    // returns at once.
    abort();
    if (onClosed_) {
        const std::function<void()> handler = onClosed_;
        handler();
    }
}

void UnixSocketStream::closeDescriptor() {
    if (fd_ < 0) {
        return;
    }
    // Possibly inside one of their own signals: switched off now, deleted once it has returned.
    for (QSocketNotifier* notifier : {readNotifier_, writeNotifier_}) {
        if (notifier != nullptr) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    readNotifier_ = nullptr;
    writeNotifier_ = nullptr;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace quorvalen
