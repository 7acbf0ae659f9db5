/*
 * Each accepted descriptor is checked for its owner, wrapped in a stream and kept until one
 * complete line has arrived. The matching handler runs before the answer is written, so the
 * asker's wait covers the work.
 */
#include "InstanceServer.h"

#include "platform/PrivateSocket.h"
#include "platform/UnixSocketListener.h"
#include "platform/UnixSocketStream.h"

#include <unistd.h>

namespace quorvalen {

namespace {

constexpr qint64 kMaxRequestLength = 64;

}  // namespace

InstanceServer::InstanceServer(int listenFd, std::function<void()> onShow, std::function<void()> onExit)
    : server_(new UnixSocketListener(
          listenFd, [this](int fd) { accept(fd); }, this)),
      onShow_(std::move(onShow)),
      onExit_(std::move(onExit)) {}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::isListening() const {
    return server_->isListening();
}

void InstanceServer::accept(int fd) {
    // The check comes before a stream exists to take the descriptor, so a refused one has to be
    // closed here.
    if (!peerIsThisUser(fd)) {
        ::close(fd);
        return;
    }
    auto* connection = new UnixSocketStream(fd, this);
    connection->setHandlers([this, connection] { readRequest(connection); },
                            [connection] { connection->deleteLater(); });
}

void InstanceServer::readRequest(UnixSocketStream* connection) {
    if (!connection->canReadLine()) {
        // Up to 64 bytes without a line end may wait for more input; from 65 on the stream is
        // dropped, which bounds what an unfinished line can hold.
        if (connection->bytesAvailable() > kMaxRequestLength) {
            connection->abort();
            connection->deleteLater();
        }
        return;
    }
    const QByteArray request = connection->readLine(kMaxRequestLength + 1).trimmed();
    // One connection carries one request: with the read handler gone, later input starts no second
    // one.
    connection->setHandlers(nullptr, [connection] { connection->deleteLater(); });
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
    connection->closeAfterWriting();
}

}  // namespace quorvalen
