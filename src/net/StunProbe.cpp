// The relay probe of the network context: a burst of Binding Requests and the answers it gets back.

#include "InetAddress.h"
#include "STUNMessage.h"
#include "Scrambler.h"
#include "UDPSocket.h"
#include "ZConnection.h"
#include "ZLogger.h"

#include "base/ZTime.h"

#include <cstdint>
#include <cstring>
#include <sys/socket.h>

namespace {

constexpr int kRequests = 20;
constexpr int kSilence = 2000000;
// Every request may be answered more than once (a relay may repeat itself); reading stops at the first
// silence, when every request has its answer, or after this many datagrams, whichever comes first.
constexpr int kMaxDatagrams = 4 * kRequests;

}  // namespace

// Sends the burst first, then reads answers and pairs them with requests by transaction id.
// Returns -1 with the outputs untouched when an argument is null or the socket is not ready, 0
// with level 0 and latency -1 when no answer matched, and 1 otherwise. Level is the percentage of
// requests answered (15 of 20 gives 75), latency the mean in milliseconds.
int ZConnection::ProbeSTUN(ZString* host, ZString* port, int* level, int* latency) {
    if (host == nullptr || port == nullptr || level == nullptr || latency == nullptr) {
        ZLog(this, "ZConnection::ProbeSTUN() Invalid parameters!\n");
        return -1;
    }
    Start();
    UDPSocket socket(*host, this, *port);
    if (!socket.IsReady()) {
        ZLog(this, "ZConnection::ProbeSTUN() cannot create UDP socket\n");
        return -1;
    }
    ZLog(this, "ZConnection::ProbeSTUN() UDPSocket created.\n");
    int one = 1;
    int sendBuffer = 512;
    // Room for the whole burst of answers: they arrive while the requests are still going out.
    int receiveBuffer = 65536;
    setsockopt(socket.Handle(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(socket.Handle(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    setsockopt(socket.Handle(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    *level = 0;
    *latency = 0;
    ZLog(this, "ZConnection::ProbeSTUN() trying to send %d STUN ping packets to: %s:%s\n", kRequests,
         host->c_str(), port->c_str());

    // The three arrays share one index: entry i holds the send time, id and answer state of
    // request i.
    uint64_t sendTimes[kRequests] = {};
    char ids[kRequests][STUNMessage::kTransactionIdLength] = {};
    bool answered[kRequests] = {};
    for (int i = 0; i < kRequests; ++i) {
        STUNMessage request(STUNMessage::kBindingRequest);
        sendTimes[i] = ZTime::Microseconds();
        // The id must be saved before scrambling, which alters bytes 4 to 19 in place. It starts
        // at offset 4, behind the type and the attribute length.
        std::memcpy(ids[i], request.data + 4, STUNMessage::kTransactionIdLength);
        ScrambleDatagram(request.data, request.length);
        socket.Write(&request);
        // A 10 ms pause spreads the 20 requests over at least 200 ms.
        SleepMicroseconds(10000);
    }

    socket.SetReadTimeout(kSilence);
    ZLog(this, "ZConnection::ProbeSTUN() Expecting to read back %d STUN pongs\n", kRequests);
    int matches = 0;
    uint64_t latencySum = 0;
    ZString buffer(256);
    // Skipped datagrams use up a turn as well, so a stream of foreign or broken packets cannot
    // keep the probe running past 80 reads.
    for (int read = 0; read < kMaxDatagrams && matches < kRequests; ++read) {
        int got = socket.Read(&buffer);
        if (got == 0) {
            ZLog(this, "ZConnection::ProbeSTUN() read timeoute\n");
            break;
        }
        // Also catches a negative result. Past this check the 16 id bytes at offset 4 are known to
        // be there.
        if (got < STUNMessage::kHeaderLength) {
            ZLog(this, "ZConnection::ProbeSTUN() Bogus response. Read = %d\n", got);
            continue;
        }
        if (!inetaddress::SameEndpoint(socket.SourceAddress(), socket.Destination())) {
            ZLog(this, "ZConnection::ProbeSTUN() ignored a datagram from %s:%d\n",
                 inetaddress::Format(socket.SourceAddress()).c_str(),
                 inetaddress::PortOf(socket.SourceAddress()));
            continue;
        }
        STUNMessage reply(buffer);
        UnscrambleDatagram(reply.data, reply.length);
        // The marker bits may still be set here: a first word of 0x3101 is read as 0x0101, a
        // Binding Response.
        if (reply.GetType() != STUNMessage::kBindingResponse) {
            continue;
        }
        uint64_t now = ZTime::Microseconds();
        for (int i = 0; i < kRequests; ++i) {
            // The answered flag makes a repeated answer count once, so matches cannot exceed
            // kRequests and level stays within 100.
            if (!answered[i] && std::memcmp(ids[i], reply.data + 4, STUNMessage::kTransactionIdLength) == 0) {
                answered[i] = true;
                latencySum += (now - sendTimes[i]) / 1000;
                ++matches;
            }
        }
    }

    // Leaving here also keeps the average below from dividing by zero.
    if (matches == 0) {
        *level = 0;
        *latency = -1;
        return 0;
    }
    *level = matches * 100 / kRequests;
    *latency = static_cast<int>(latencySum / static_cast<uint64_t>(matches));
    ZLog(this, "ZConnection::ProbeSTUN() count = %d, level = %d, latency = %d\n", matches, *level, *latency);
    return 1;
}
