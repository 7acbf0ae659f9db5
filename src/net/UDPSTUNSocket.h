#pragma once

#include "base/ZString.h"

#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

class AbortSignal;
class ZConnection;
class STUNMessage;

/// The media socket of a call: learns its public address from a STUN server (`STUNBind`), optionally
/// obtains a relayed address from a relay (`ConnectTURN`), then carries RTP and connectivity checks.
/// Non-blocking, bound to port 0 of its bind address (0.0.0.0 unless given) when made, so its local port is
/// known at once; never broadcast. Bound to every address, it is reachable at each of the machine's
/// addresses, and it notes the one each datagram read was sent to, so that an answer leaves from there
/// (`Reply`).
///
/// Answers to STUNBind and ConnectTURN count only when they come from the server asked, are well formed
/// (their attributes tile the datagram exactly), carry the matching response type and repeat the request's
/// transaction id; anything else is passed over while the wait lasts. Both block their caller for at most
/// about 3 s once the server's name is resolved, or until the abort signal they were given is raised.
///
/// Threads: the session thread during set-up, then one reading media thread and any number of writers.
class UDPSTUNSocket {
public:
    /// A null context is replaced by a private one without a logger; a context not yet started is started.
    /// bindAddress: a dotted quad of this machine; any other text, or an address the machine does not have,
    /// leaves the socket not ready.
    explicit UDPSTUNSocket(ZConnection* connection, const char* bindAddress = "0.0.0.0");
    ~UDPSTUNSocket();
    UDPSTUNSocket(const UDPSTUNSocket&) = delete;
    UDPSTUNSocket& operator=(const UDPSTUNSocket&) = delete;

    bool IsReady() const { return ready_ != 0; }

    /// A dotted quad, else the name's first IPv4 address, port 0; false when it does not resolve.
    static bool ResolveHost(const ZString& host, sockaddr_in* out);

    /// One datagram to the destination: the bytes sent, or -1 (null datagram, a destination that is not
    /// unicast, or a send error after one retry 20 ms later when the socket was busy).
    int Write(const ZString* datagram, const sockaddr_in& destination);
    /// As Write, for the answer to the datagram read last: it leaves from the local address that datagram
    /// was sent to, which is the address the peer checks an answer against. The route to the peer may
    /// leave from another of the machine's addresses (from 127.0.0.1 for any loopback peer), and an answer
    /// from there matches nothing the peer asked. As Write when that address is not known.
    int Reply(const ZString* datagram, const sockaddr_in& destination);
    /// One datagram into the buffer, waiting up to the read time-out (not at all when it is 0 or less):
    /// the byte count, 0 on time-out, -1 on error or when nothing is waiting without a time-out.
    int Read(ZString* buffer);

    /// 1 when the public address was learned (MAPPED-ADDRESS, with CHANGED-ADDRESS present), else 0. abort,
    /// when given, ends the host's lookup or the wait for the answer as soon as it is raised (0, the request
    /// not sent again).
    int STUNBind(const ZString& host, const ZString& port, const AbortSignal* abort = nullptr);
    /// 1 when the relay allocated an address (its MAPPED-ADDRESS), else 0. abort as for STUNBind.
    int ConnectTURN(const ZString& host, const ZString& port, const AbortSignal* abort = nullptr);

    void GetRelayAddress(ZString* address, ZString* port) const;
    void GetPublicAddress(ZString* address, ZString* port) const;
    void GetSourceAddress(ZString* address, ZString* port) const;
    /// The bound local address (0.0.0.0 and the port): 0, or -1 when it cannot be read.
    int GetLocalSocketAddress(ZString* address, ZString* port);
    /// The IPv4 addresses of the machine's interfaces that are up, loopback excluded, in dotted form.
    std::vector<std::string> GetInterfaceAddressList();
    /// Stores the peer address; a text that is not a dotted quad stores 255.255.255.255, to which Write
    /// refuses to send. 0 when the address parsed, -1 otherwise.
    int SetRemoteAddress(const ZString& address, const ZString& port);

    void SetReadTimeout(int microseconds) { readTimeout_ = microseconds; }
    int ReadTimeout() const { return readTimeout_; }
    /// Whether the STUN and relay requests are scrambled (on by default: the service's relays expect it).
    /// Off only to speak to a classic STUN server.
    void SetScrambling(bool on) { scrambling_ = on; }

    const sockaddr_in& RelayedAddress() const { return relayed_; }
    const sockaddr_in& PublicAddress() const { return public_; }
    const sockaddr_in& SourceAddress() const { return source_; }
    /// The local address the last datagram read was sent to (0.0.0.0 when not known).
    const in_addr& ArrivalAddress() const { return arrival_; }
    const sockaddr_in& RemoteAddress() const { return remote_; }
    int Handle() const { return fd_; }

private:
    /// Sends the request up to three times, one second apart, and waits for the answer that matches it.
    /// 1 with the answer, 0 after three silent seconds or once abort is raised, -1 on a read error or a
    /// short answer.
    int exchange(const sockaddr_in& server, const STUNMessage& request, uint16_t responseType,
                 const char* caller, const AbortSignal* abort, std::unique_ptr<STUNMessage>* answer);
    /// One datagram into the buffer, its sender into source_ and its local address into arrival_: the byte
    /// count, or -1 with errno.
    int receive(ZString* buffer);
    /// The server's address and port into out; false when either does not resolve, or once abort (when
    /// given) is raised.
    static bool resolveServer(const ZString& host, const ZString& port, const AbortSignal* abort,
                              sockaddr_in* out);
    /// One datagram, from the given local address when it is not null (else where the route says).
    int send(const ZString* datagram, const sockaddr_in& destination, const in_addr* from);

    int ready_ = 0;
    int fd_ = -1;
    sockaddr_in relayed_{};
    sockaddr_in source_{};
    in_addr arrival_{};
    sockaddr_in remote_{};
    sockaddr_in public_{};
    int readTimeout_ = 0;
    bool scrambling_ = true;
    ZConnection* connection_ = nullptr;
    std::unique_ptr<ZConnection> ownConnection_;
};
