/*
 * Sends datagrams to a chosen unicast peer and reads replies over an IPv4 socket bound to a port
 * the kernel picks. The constructor opens and binds the socket, then calls SetDestination, the
 * step that makes it ready. Write needs that readiness, whereas WriteTo and Read need only an open
 * socket. Read notes the sender in source_ without comparing it with the destination, so that
 * check is left to the caller.
 */
#include "UDPSocket.h"

#include "InetAddress.h"
#include "SocketWait.h"
#include "ZConnection.h"

#include "base/DebugOutput.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The format must take one %s and then one %d; callers without a text pass "". Lines over 511
// characters are cut.
void debugLine(const char* format, const char* text, int number) {
    char line[512];
    std::snprintf(line, sizeof line, format, text, number);
    OutputDebugText(line);
}

}  // namespace

UDPSocket::UDPSocket(const ZString& host, ZConnection* connection, const ZString& port) {
    connection_ = ZConnection::UseOrMake(connection, &ownConnection_,
                                         "UDPSocket() NetworkConnection is null, creating new Connection!");
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        debugLine("UDPSocket() socket() error = %s%d", "", errno);
        return;
    }
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        debugLine("UDPSocket() bind() error = %s%d", "", errno);
        close(fd_);
        fd_ = -1;
        return;
    }
    // If this fails the socket stays open, so a later SetDestination can still make it ready.
    SetDestination(host, port);
}

UDPSocket::~UDPSocket() {
    if (fd_ >= 0) {
        close(fd_);
    }
    OutputDebugText("UDPSocket() closed");
}

bool UDPSocket::resolve(const ZString& host, const ZString& port, sockaddr_in* out) {
    if (!inetaddress::Resolve(host.c_str(), out)) {
        debugLine("ResolveName() error resolving '%s' = %d", host.c_str(), errno);
        return false;
    }
    return inetaddress::ParsePort(port.c_str(), &out->sin_port) && inetaddress::IsUnicastTarget(*out);
}

bool UDPSocket::SetDestination(const ZString& host, const ZString& port) {
    sockaddr_in resolved{};
    // Cleared before anything can fail, so after an unsuccessful change Write refuses instead of
    // sending to the previous peer.
    ready_ = false;
    if (fd_ < 0) {
        return false;
    }
    if (!resolve(host, port, &resolved)) {
        OutputDebugText("UDPSocket() cannot resolve host!");
        return false;
    }
    destination_ = resolved;
    // Each successful change of destination also undoes a read time-out set earlier.
    readTimeout_ = kDefaultReadTimeout;
    ready_ = true;
    return true;
}

int UDPSocket::Write(const ZString* datagram) {
    if (datagram == nullptr) {
        OutputDebugText("UDPSocket::Write() Buffer is null pointer!");
        return -1;
    }
    if (!ready_) {
        return -1;
    }
    return WriteTo(destination_, datagram->data, datagram->length);
}

// Does not look at ready_, so it works without a destination. Length 0 is allowed and sends an
// empty datagram.
int UDPSocket::WriteTo(const sockaddr_in& destination, const char* bytes, int length) {
    if (fd_ < 0 || bytes == nullptr || length < 0 || !inetaddress::IsUnicastTarget(destination)) {
        return -1;
    }
    ssize_t sent = sendto(fd_, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    if (sent < 0) {
        debugLine("UDPSocket::Write() write error = %s%d", "", errno);
        return -1;
    }
    return static_cast<int>(sent);
}

int UDPSocket::Read(ZString* buffer) {
    if (buffer == nullptr) {
        OutputDebugText("UDPSocket::Read() Buffer is null pointer");
        return -1;
    }
    if (fd_ < 0) {
        return -1;
    }
    if (readTimeout_ > 0) {
        int waited = socketwait::WaitReadable(fd_, readTimeout_);
        if (waited == 0) {
            return 0;
        }
    }
    if (socketwait::ReceiveFrom(fd_, buffer, &source_) < 0) {
        debugLine("UDPSocket() read error = %s%d", "", errno);
        return -1;
    }
    // The terminator is added only where there is room and is not counted in length: with a
    // capacity of 256, 100 bytes get one at index 100, while 256 bytes get none.
    if (buffer->length < buffer->capacity) {
        buffer->data[buffer->length] = '\0';
    }
    return buffer->length;
}
