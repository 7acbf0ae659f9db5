#include "InstanceServer.h"

#include "platform/PrivateSocket.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace quorvalen {

namespace {

constexpr qint64 kMaxRequestLength = 64;

}  // namespace

InstanceServer::InstanceServer(int listenFd, std::function<void()> onShow, std::function<void()> onExit)
    : server_(new QLocalServer(this)), onShow_(std::move(onShow)), onExit_(std::move(onExit)) {
    if (listenFd >= 0 && !server_->listen(static_cast<qintptr>(listenFd))) {
        ::close(listenFd);
    }
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::isListening() const {
    return server_->isListening();
}

void InstanceServer::acceptConnections() {
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        connection->setParent(this);
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        if (!peerIsThisUser(static_cast<int>(connection->socketDescriptor()))) {
            connection->abort();
            connection->deleteLater();
            continue;
        }
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] { readRequest(connection); });
        readRequest(connection);
    }
}

void InstanceServer::readRequest(QLocalSocket* connection) {
    if (!connection->canReadLine()) {
        if (connection->bytesAvailable() > kMaxRequestLength) {
            connection->abort();
            connection->deleteLater();
        }
        return;
    }
    const QByteArray request = connection->readLine(kMaxRequestLength + 1).trimmed();
    connection->disconnect(this);
    if (request == "show") {
        onShow_();
    } else if (request == "exit") {
        onExit_();
        // The instance is ending: the next asker must not find it again.
        server_->close();
    } else {
        connection->abort();
        connection->deleteLater();
        return;
    }
    connection->write("done\n");
    connection->flush();
    connection->disconnectFromServer();
}

}  // namespace quorvalen
