#pragma once

#include "base/ZString.h"

#include <memory>
#include <netinet/in.h>

class ZConnection;

/// A small blocking datagram client bound to one destination: it carries the syslog lines, the relay
/// probe and the DNS queries. The socket is bound to 0.0.0.0:0 when made. Its messages go only to the
/// debug output, never through the logger (the logger sends through one of these).
///
/// Threads: used by one thread at a time (the logger's only under the logger's mutex).
class UDPSocket {
public:
    static constexpr int kDefaultReadTimeout = 3000000;

    /// Resolves host and port (a dotted quad, else the name's first IPv4 address; port 1..65535). A null
    /// context is replaced by a private one without a logger; a context not yet started is started. The
    /// socket is not ready when it cannot be made or the destination does not resolve or is not a
    /// unicast address.
    UDPSocket(const ZString& host, ZConnection* connection, const ZString& port);
    ~UDPSocket();
    UDPSocket(const UDPSocket&) = delete;
    UDPSocket& operator=(const UDPSocket&) = delete;

    /// True when the socket exists and its destination resolved.
    bool IsReady() const { return ready_; }
    /// True when the socket exists (its destination may not).
    bool HasHandle() const { return fd_ >= 0; }
    /// Points the socket at another destination; false (and not ready) when it does not resolve.
    bool SetDestination(const ZString& host, const ZString& port);

    /// Sends the datagram to the destination: the byte count, or -1 (null datagram, not ready, error).
    int Write(const ZString* datagram);
    /// Sends raw bytes to an explicit destination: the byte count or -1.
    int WriteTo(const sockaddr_in& destination, const char* bytes, int length);
    /// Receives one datagram up to the buffer's capacity, waiting up to the read time-out (none when it
    /// is 0 or less): the byte count (a NUL is put behind the data when there is room), 0 on time-out, -1
    /// on error or a null buffer. The sender is kept as the source address.
    int Read(ZString* buffer);

    void SetReadTimeout(int microseconds) { readTimeout_ = microseconds; }
    int ReadTimeout() const { return readTimeout_; }
    const sockaddr_in& SourceAddress() const { return source_; }
    const sockaddr_in& Destination() const { return destination_; }
    /// The descriptor, for socket options; -1 when there is none.
    int Handle() const { return fd_; }

private:
    bool resolve(const ZString& host, const ZString& port, sockaddr_in* out);

    bool ready_ = false;
    int fd_ = -1;
    sockaddr_in source_{};
    sockaddr_in destination_{};
    int readTimeout_ = kDefaultReadTimeout;
    ZConnection* connection_ = nullptr;
    std::unique_ptr<ZConnection> ownConnection_;
};
