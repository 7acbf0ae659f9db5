/*
 * Carries one non-blocking IPv4 datagram socket from set-up to media traffic. STUNBind and
 * ConnectTURN each resolve a server, build a request and pass it to exchange, which sends, waits,
 * filters what arrives and hands back the one matching answer; the caller then stores the address
 * found in it. Outgoing datagrams pass through send and incoming ones through receive, which
 * records the sender and the local arrival address of the latest datagram. Reply depends on that
 * record, so it belongs directly after the read it answers. exchange reads the same socket and
 * changes the read time-out, so set-up has to finish before another thread starts reading.
 */
#include "UDPSTUNSocket.h"

#include "AbortSignal.h"
#include "HostLookup.h"
#include "InetAddress.h"
#include "STUNMessage.h"
#include "Scrambler.h"
#include "SocketWait.h"
#include "ZConnection.h"
#include "ZLogger.h"

#include "base/DebugOutput.h"
#include "base/Random.h"
#include "base/ZTime.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Microseconds for one attempt; with kAttempts at 3 a silent server costs 3 x 1,000,000, or three
// seconds.
constexpr int kStunReadTimeout = 1000000;
constexpr int kAttempts = 3;
constexpr int kMinimumAnswer = 32;

void formatAddress(const sockaddr_in& address, ZString* text, ZString* port) {
    if (text != nullptr) {
        if (text->capacity < 16) {
            text->Reserve(16);
        }
        text->AssignText(inetaddress::Format(address).c_str());
    }
    if (port != nullptr) {
        if (port->capacity < 6) {
            port->Reserve(6);
        }
        port->Format("%d", inetaddress::PortOf(address));
    }
}

unsigned addressByte(const sockaddr_in& address, int index) {
    return (ntohl(address.sin_addr.s_addr) >> (24 - 8 * index)) & 0xFF;
}

}  // namespace

// ready_ is set only as the last step. Every earlier exit leaves fd_ negative, which is what the
// other methods test before they touch the socket.
UDPSTUNSocket::UDPSTUNSocket(ZConnection* connection, const char* bindAddress) : connection_(connection) {
    connection_ = ZConnection::UseOrMake(
        connection, &ownConnection_, "UDPSTUNSocket() NetworkConnection is null, creating new Connection!");
    // Non-blocking, because Read and exchange do their waiting in WaitReadable and expect receive
    // to return at once even when nothing is there.
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        ZLog(connection_, "UDPSTUNSocket() socket() error = %d\n", errno);
        return;
    }
    int one = 1;
    int sendBuffer = 2048;
    int receiveBuffer = 8192;
    // No SO_REUSEADDR: the kernel would hand this socket a port another sharing socket holds (another call
    // of this program, another program's), and the newer or more specific of the two takes every datagram
    // sent to that port. The port is asked of the kernel, so nothing is lost by keeping it exclusive.
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // Each datagram read tells which of the machine's addresses it was sent to (see Reply).
    setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    // Zeroed, so sin_port stays 0 and bind lets the kernel choose a free port;
    // GetLocalSocketAddress reads back which one.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (!inetaddress::ParseDottedQuad(bindAddress != nullptr ? bindAddress : "", &any.sin_addr)) {
        ZLog(connection_, "UDPSTUNSocket() bad bind address\n");
        close(fd_);
        // Without this reset the destructor would close the number a second time, when it may
        // already belong to another open file.
        fd_ = -1;
        return;
    }
    if (bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        ZLog(connection_, "UDPSTUNSocket() bind() error = %d\n", errno);
        close(fd_);
        fd_ = -1;
        return;
    }
    ZLog(connection_, "UDPSTUNSocket() socket allocated\n");
    ready_ = 1;
}

UDPSTUNSocket::~UDPSTUNSocket() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool UDPSTUNSocket::ResolveHost(const ZString& host, sockaddr_in* out) {
    return inetaddress::Resolve(host.c_str(), out);
}

bool UDPSTUNSocket::resolveServer(const ZString& host, const ZString& port, const AbortSignal* abort,
                                  sockaddr_in* out) {
    // A server's name waits on the system's resolver, which a silent DNS server holds for seconds: with an
    // abort signal the lookup ends when it is raised, as the exchange that follows does.
    const bool resolved =
        abort != nullptr ? hostlookup::Resolve(host.c_str(), out, *abort) : ResolveHost(host, out);
    // The port goes in after the look-up, because ResolveHost fills the address with port 0 and
    // would overwrite one set earlier.
    return resolved && inetaddress::ParsePort(port.c_str(), &out->sin_port);
}

int UDPSTUNSocket::Write(const ZString* datagram, const sockaddr_in& destination) {
    return send(datagram, destination, nullptr);
}

int UDPSTUNSocket::Reply(const ZString* datagram, const sockaddr_in& destination) {
    // A datagram sent to a broadcast or multicast address names no address of ours to answer from.
    const uint32_t local = ntohl(arrival_.s_addr);
    const bool unicast = local != INADDR_ANY && local != INADDR_BROADCAST && !IN_MULTICAST(local);
    return send(datagram, destination, unicast ? &arrival_ : nullptr);
}

// Write, Reply and the requests of exchange all end here. sendmsg is used because the source
// address travels as a control message, which sendto cannot carry. The message is built in locals,
// so concurrent writers do not disturb each other's headers.
int UDPSTUNSocket::send(const ZString* datagram, const sockaddr_in& destination, const in_addr* from) {
    if (datagram == nullptr || fd_ < 0) {
        return -1;
    }
    if (!inetaddress::IsUnicastTarget(destination)) {
        ZLog(connection_, "UDPSTUNSocket::Write() refused destination %s:%d\n",
             inetaddress::Format(destination).c_str(), inetaddress::PortOf(destination));
        return -1;
    }
    iovec bytes{datagram->data, static_cast<size_t>(datagram->length)};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&destination);
    message.msg_namelen = sizeof destination;
    message.msg_iov = &bytes;
    message.msg_iovlen = 1;
    // CMSG_SPACE counts the header and the padding, CMSG_LEN below leaves out the trailing
    // padding: on 64-bit Linux the 12-byte in_pktinfo gives 32 and 28. The array needs cmsghdr
    // alignment because it is accessed through that type.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (from != nullptr) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Yields null unless msg_control and msg_controllen are already set, hence the order.
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        // The interface index stays 0, so only the source address is fixed and routing still picks
        // the interface.
        in_pktinfo source{};
        source.ipi_spec_dst = *from;
        std::memcpy(CMSG_DATA(header), &source, sizeof source);
    }
    // Only a full send buffer earns the second try, so the caller is held for about 20 ms at most;
    // any other error returns -1 straight away.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ssize_t sent = sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (sent >= 0) {
            return static_cast<int>(sent);
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || attempt == 1) {
            std::printf("UDPSTUNSocket::Write() write error = %d\n", errno);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// A datagram longer than the buffer's capacity is cut to it and the rest is lost. No terminator is
// written, so readers must go by length. On failure length and arrival_ keep their earlier values,
// and errno is left for the caller to judge.
int UDPSTUNSocket::receive(ZString* buffer) {
    iovec bytes{buffer->data, static_cast<size_t>(buffer->capacity)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &source_;
    message.msg_namelen = sizeof source_;
    message.msg_iov = &bytes;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = recvmsg(fd_, &message, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return -1;
    }
    buffer->length = static_cast<int>(got);
    // Cleared first, so that a datagram without packet information is not answered from the
    // address of the one before it.
    arrival_ = in_addr{};
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            // The same field that send fills in, so Reply can hand the value back unchanged.
            arrival_ = info.ipi_spec_dst;
        }
    }
    return buffer->length;
}

int UDPSTUNSocket::Read(ZString* buffer) {
    if (buffer == nullptr) {
        ZLog(connection_, "UDPSTUNSocket::Read() Buffer is null pointer\n");
        return -1;
    }
    if (fd_ < 0) {
        return -1;
    }
    if (readTimeout_ > 0) {
        int waited = socketwait::WaitReadable(fd_, readTimeout_);
        // A failed wait is only logged. The read below still runs and, as the socket does not
        // block, settles at once whether there is data or an error.
        if (waited < 0) {
            ZLog(connection_, "UDPSTUNSocket::Read() select read error = %d\n", errno);
        } else if (waited == 0) {
            ZLog(connection_, "UDPSTUNSocket::Read() timeout, %d\n", readTimeout_);
            return 0;
        }
    }
    if (receive(buffer) < 0) {
        ZLog(connection_, "UDPSTUNSocket() read error = %d\n", errno);
        return -1;
    }
    return buffer->length;
}

// Each attempt sends the same bytes with the same transaction id, so a late answer to the first
// still counts during the second or third. answer is filled only when the result is 1.
int UDPSTUNSocket::exchange(const sockaddr_in& server, const STUNMessage& request, uint16_t responseType,
                            const char* caller, const AbortSignal* abort,
                            std::unique_ptr<STUNMessage>* answer) {
    ZString wire(request);
    // Scrambled once, ahead of the loop; doing it per attempt would scramble the same bytes
    // repeatedly. request stays as it was, for SameTransactionId to compare with.
    if (scrambling_) {
        ScrambleDatagram(wire.data, wire.length);
    }
    // Stays in force after the return: a later Read waits up to one second unless SetReadTimeout
    // is called.
    readTimeout_ = kStunReadTimeout;
    ZString buffer(256);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The result is not examined. Even after a failed send the attempt listens for its full
        // second, which can still catch an answer to an earlier one.
        Write(&wire, server);
        // Fixed once per attempt, so ignored datagrams cannot prolong it: after a stray at 0.4 s
        // the next wait lasts 0.6 s, not another full second.
        uint64_t deadline = ZTime::Microseconds() + static_cast<uint64_t>(readTimeout_);
        for (;;) {
            uint64_t now = ZTime::Microseconds();
            // Tested before the subtraction below, which is unsigned and would wrap to a huge wait
            // once the deadline had passed.
            if (now >= deadline) {
                break;
            }
            // A silent server would otherwise hold this thread, and whoever waits for it to end, for the rest
            // of the three seconds.
            const int waited = socketwait::WaitReadable(fd_, static_cast<long long>(deadline - now), abort);
            if (waited == socketwait::kAborted) {
                ZLog(connection_, "%s given up: aborted\n", caller);
                return 0;
            }
            // Silence ends this attempt only, and the outer loop sends again.
            if (waited == 0) {
                break;
            }
            int got = receive(&buffer);
            // A socket can be reported readable and then have nothing to deliver, for instance
            // when the kernel drops a datagram with a bad checksum. Waiting goes on under the same
            // deadline.
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                continue;
            }
            if (got < 0) {
                ZLog(connection_, "UDPSTUNSocket() read error = %d\n", errno);
                return -1;
            }
            // Checked before the size, because a short datagram ends the whole exchange and one
            // from a stranger must not be able to do that.
            if (!inetaddress::SameEndpoint(source_, server)) {
                ZLog(connection_, "%s ignored a datagram from %s:%d\n", caller,
                     inetaddress::Format(source_).c_str(), inetaddress::PortOf(source_));
                continue;
            }
            if (got < kMinimumAnswer) {
                ZLog(connection_, "%s Bogus response. Read = %d\n", caller, got);
                return -1;
            }
            auto reply = std::make_unique<STUNMessage>(buffer);
            // Has to precede the checks below, which read the message's fields in their plain
            // form.
            UnscrambleDatagram(reply->data, reply->length);
            // Sound attributes ahead of the damage are no reason to believe the rest of the datagram.
            if (!reply->IsWellFormed()) {
                ZLog(connection_, "%s ignored a malformed datagram\n", caller);
                continue;
            }
            // Compared before the type, so that an error response to some other request does not
            // end this one.
            if (!reply->SameTransactionId(request)) {
                ZLog(connection_, "%s ignored an answer to another request\n", caller);
                continue;
            }
            uint16_t type = reply->GetType();
            if (type == STUNMessage::kBindingErrorResponse) {
                ZLog(connection_, "%s error response\n", caller);
                return -1;
            }
            if (type != responseType) {
                ZLog(connection_, "%s ignored an answer of type %04x\n", caller, type);
                continue;
            }
            *answer = std::move(reply);
            return 1;
        }
    }
    return 0;
}

int UDPSTUNSocket::STUNBind(const ZString& host, const ZString& port, const AbortSignal* abort) {
    ZLog(connection_, "UDPSTUNSocket::STUNBind resolving stun: %s ...\n", host.c_str());
    sockaddr_in server{};
    if (fd_ < 0 || !resolveServer(host, port, abort, &server)) {
        ZLog(connection_, "UDPSTUNSocket::STUNBind  cannot resolve STUN host!\n");
        return 0;
    }
    ZLog(connection_, "UDPSTUNSocket() STUN: stun_addr = %u.%u.%u.%u:%s\n", addressByte(server, 0),
         addressByte(server, 1), addressByte(server, 2), addressByte(server, 3), port.c_str());

    STUNMessage request(STUNMessage::kBindingRequest);
    std::unique_ptr<STUNMessage> answer;
    int result = exchange(server, request, STUNMessage::kBindingResponse, "STUNBind()", abort, &answer);
    if (result == 0) {
        ZLog(connection_, "STUNBind() no response\n");
        return 0;
    }
    // No log line here, since exchange has already logged the reason for each -1.
    if (result < 0) {
        return 0;
    }
    // Written straight into public_, so if the changed address is then missing, the result is 0
    // although PublicAddress already shows the new value.
    if (!answer->FindMappedAddress(&public_)) {
        ZLog(connection_, "STUNBind() Mapped addr not found!\n");
        return 0;
    }
    sockaddr_in changed{};
    if (!answer->FindChangedAddress(&changed)) {
        ZLog(connection_, "STUNBind() No Changed address provided!\n");
        return 0;
    }
    ZLog(connection_, "UDPSTUNSocket() STUN: changed_addr = %u.%u.%u.%u:%d\n", addressByte(changed, 0),
         addressByte(changed, 1), addressByte(changed, 2), addressByte(changed, 3),
         inetaddress::PortOf(changed));
    ZLog(connection_, "UDPSTUNSocket() STUN: public_addr = %u.%u.%u.%u:%d\n", addressByte(public_, 0),
         addressByte(public_, 1), addressByte(public_, 2), addressByte(public_, 3),
         inetaddress::PortOf(public_));
    return 1;
}

int UDPSTUNSocket::ConnectTURN(const ZString& host, const ZString& port, const AbortSignal* abort) {
    sockaddr_in server{};
    if (fd_ < 0 || !resolveServer(host, port, abort, &server)) {
        ZLog(connection_, "ConnectTURN() cannot resolve TURN host!\n");
        return 0;
    }
    ZLog(connection_, "ConnectTURN() TURN: %u.%u.%u.%u:%s\n", addressByte(server, 0), addressByte(server, 1),
         addressByte(server, 2), addressByte(server, 3), port.c_str());

    // Fresh credentials per request; the relay only checks that they are there, and they are not kept.
    STUNMessage request(STUNMessage::kAllocateRequest);
    char credential[32];
    // The mask matters because %04X sets a minimum width, not a maximum: 0x12345678 & 0xFFFF
    // prints as 5678. The text is thus 4 + 8 + 4 = 16 characters plus the terminator.
    std::snprintf(credential, sizeof credential, "USER%08X%04X", quorvalen::randomUint32(),
                  quorvalen::randomUint32() & 0xFFFF);
    request.AddUsername(credential);
    std::snprintf(credential, sizeof credential, "PASS%08X%04X", quorvalen::randomUint32(),
                  quorvalen::randomUint32() & 0xFFFF);
    request.AddPassword(credential);
    std::memset(credential, 0, sizeof credential);

    std::unique_ptr<STUNMessage> answer;
    if (exchange(server, request, STUNMessage::kAllocateResponse, "ConnectTURN()", abort, &answer) <= 0) {
        return 0;
    }
    if (!answer->FindMappedAddress(&relayed_)) {
        ZLog(connection_, "ConnectTURN() Mapped addr not found!\n");
        return 0;
    }
    ZLog(connection_, "TURN: mapped addr: %08X, port: %d\n", ntohl(relayed_.sin_addr.s_addr),
         inetaddress::PortOf(relayed_));
    return 1;
}

void UDPSTUNSocket::GetRelayAddress(ZString* address, ZString* port) const {
    formatAddress(relayed_, address, port);
}

void UDPSTUNSocket::GetPublicAddress(ZString* address, ZString* port) const {
    formatAddress(public_, address, port);
}

// The sender of the latest datagram received, including one that exchange passed over.
void UDPSTUNSocket::GetSourceAddress(ZString* address, ZString* port) const {
    formatAddress(source_, address, port);
}

int UDPSTUNSocket::GetLocalSocketAddress(ZString* address, ZString* port) {
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
        ZLog(connection_, "UDPSTUNSocket() GetLocalSocketAddress error:%d\n", errno);
        return -1;
    }
    formatAddress(local, address, port);
    ZLog(connection_, "UDPSTUNSocket() GetLocalSocketAddress addr=%s:%s\n",
         address != nullptr ? address->c_str() : "", port != nullptr ? port->c_str() : "");
    return 0;
}

std::vector<std::string> UDPSTUNSocket::GetInterfaceAddressList() {
    std::vector<std::string> addresses;
    ZLog(connection_, "UDPSTUNSocket() Trying to get interface IP address using getifaddrs()\n");
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        ZLog(connection_, "UDPSTUNSocket::GetInterfaceAddressList ::getifaddrs error\n");
        return addresses;
    }
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // The null test must stay first: getifaddrs may list an interface without an address. The
        // family test is what makes the cast to sockaddr_in below valid.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        std::string text = inetaddress::Format(*reinterpret_cast<const sockaddr_in*>(entry->ifa_addr));
        ZLog(connection_, "UDPSTUNSocket() interface address: i=%d, addr=%s\n",
             static_cast<int>(addresses.size()), text.c_str());
        addresses.push_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

// Only stores the peer for RemoteAddress; Write and Reply take their destination as an argument.
// The port is kept even when the address is refused.
int UDPSTUNSocket::SetRemoteAddress(const ZString& address, const ZString& port) {
    std::memset(&remote_, 0, sizeof remote_);
    remote_.sin_family = AF_INET;
    remote_.sin_port = htons(static_cast<uint16_t>(std::atoi(port.c_str())));
    if (!inetaddress::ParseDottedQuad(address.c_str(), &remote_.sin_addr)) {
        remote_.sin_addr.s_addr = htonl(INADDR_NONE);
        return -1;
    }
    return 0;
}
