/*
 * Carries JSON objects over a socket's byte stream, one to a line. Arriving data runs readLines,
 * which hands each object to onMessage_; a bad line or the socket's end leads to end, which runs
 * onClosed_. Once ended_ is set, nothing more is sent or handed on.
 */
#include "ui/webview/WebPageChannel.h"

#include "platform/UnixSocketStream.h"
#include "ui/webview/WebPageProtocol.h"

#include <QJsonDocument>
#include <QPointer>

namespace quorvalen {

WebPageChannel::WebPageChannel(int fd, std::function<void(const QJsonObject&)> onMessage,
                               std::function<void()> onClosed)
    : socket_(new UnixSocketStream(fd, this)),
      onMessage_(std::move(onMessage)),
      onClosed_(std::move(onClosed)) {
    // onClosed_ does not run in this case, so the maker has to ask isOpen.
    if (!socket_->isOpen()) {
        ended_ = true;
        return;
    }
    socket_->setHandlers([this] { readLines(); }, [this] { end(); });
}

WebPageChannel::~WebPageChannel() {
    ended_ = true;
    socket_->setHandlers(nullptr, nullptr);
}

bool WebPageChannel::send(const QJsonObject& message) {
    if (!isOpen()) {
        return false;
    }
    // JSON escapes line breaks inside strings, so the only newline is the one that ends the
    // message.
    socket_->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    return true;
}

bool WebPageChannel::isOpen() const {
    return !ended_ && socket_->isOpen();
}

void WebPageChannel::close() {
    ended_ = true;
    socket_->setHandlers(nullptr, nullptr);
    socket_->abort();
}

void WebPageChannel::readLines() {
    // onMessage_ may delete this channel, so alive is tested before any member is touched again.
    const QPointer<WebPageChannel> alive(this);
    while (alive && !ended_ && socket_->canReadLine()) {
        // The extra byte is for the newline: 262144 bytes of text still fit.
        const QByteArray line = socket_->readLine(webpage::kMaxLineLength + 1);
        if (!line.endsWith('\n')) {
            end();
            return;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            end();
            return;
        }
        onMessage_(document.object());
    }
    // Catches an overlong line whose newline has not arrived, which would otherwise keep filling
    // the buffer.
    if (alive && !ended_ && !socket_->canReadLine() && socket_->bytesAvailable() > webpage::kMaxLineLength) {
        end();
    }
}

void WebPageChannel::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    socket_->setHandlers(nullptr, nullptr);
    socket_->abort();
    // Comes last, as the handler may delete the channel.
    if (onClosed_) {
        onClosed_();
    }
}

}  // namespace quorvalen
