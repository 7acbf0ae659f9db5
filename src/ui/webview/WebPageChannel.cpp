#include "ui/webview/WebPageChannel.h"

#include "ui/webview/WebPageProtocol.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QPointer>

namespace quorvalen {

WebPageChannel::WebPageChannel(QLocalSocket* socket, std::function<void(const QJsonObject&)> onMessage,
                               std::function<void()> onClosed)
    : socket_(socket), onMessage_(std::move(onMessage)), onClosed_(std::move(onClosed)) {
    socket_->setParent(this);
    if (socket_->state() != QLocalSocket::ConnectedState) {
        ended_ = true;
        return;
    }
    connect(socket_, &QLocalSocket::readyRead, this, &WebPageChannel::readLines);
    connect(socket_, &QLocalSocket::disconnected, this, &WebPageChannel::end);
}

WebPageChannel::~WebPageChannel() {
    ended_ = true;
    socket_->disconnect(this);
}

bool WebPageChannel::send(const QJsonObject& message) {
    if (!isOpen()) {
        return false;
    }
    socket_->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    return true;
}

bool WebPageChannel::isOpen() const {
    return !ended_ && socket_->state() == QLocalSocket::ConnectedState;
}

void WebPageChannel::close() {
    ended_ = true;
    socket_->disconnect(this);
    socket_->abort();
}

void WebPageChannel::readLines() {
    const QPointer<WebPageChannel> alive(this);
    while (alive && !ended_ && socket_->canReadLine()) {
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
    if (alive && !ended_ && !socket_->canReadLine() && socket_->bytesAvailable() > webpage::kMaxLineLength) {
        end();
    }
}

void WebPageChannel::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    socket_->disconnect(this);
    socket_->abort();
    if (onClosed_) {
        onClosed_();
    }
}

}  // namespace quorvalen
