/*
 * Exercises the proxy over real loopback sockets: numbered datagrams, even ones looking like STUN
 * and odd ones like RTP, go from a client peer through the proxy to a target peer. The tests
 * compare what arrives with the proxy's own counters, for seeded drops, for answers and a
 * blackout, and for duplicates with reordering. Each proxy gets a fixed seed, so its random draws
 * repeat from run to run.
 */
#include "support/LossyUdpProxy.h"
#include "support/UdpTestPeer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

/// 0x00 starts a STUN message, 0x80 an RTP packet; byte 1 numbers the datagram.
std::string datagram(int number) {
    std::string bytes(24, '\0');
    bytes[0] = static_cast<char>(number % 2 == 0 ? 0x00 : 0x80);
    bytes[1] = static_cast<char>(number);
    return bytes;
}

// The order list keeps repeats while the set holds each number once, so the difference in their
// sizes is the number of duplicates that arrived.
struct Arrivals {
    std::vector<int> order;
    std::set<int> numbers;
};

/// Sends datagrams 0..count-1 from the client through the proxy and collects what reaches the target, until
/// nothing more comes for a while (bounded).
Arrivals pump(LossyUdpProxy& proxy, UdpTestPeer& client, UdpTestPeer& target, int count) {
    for (int i = 0; i < count; ++i) {
        client.sendTo(datagram(i), proxy.front());
    }
    Arrivals arrivals;
    for (;;) {
        // The 300 ms of silence that end the collection must stay longer than the proxy can hold a
        // datagram back: 20 ms of delay plus 50 ms of hold in the last test.
        const std::string got = target.receive(300);
        if (got.empty()) {
            return arrivals;
        }
        arrivals.order.push_back(static_cast<uint8_t>(got[1]));
        arrivals.numbers.insert(static_cast<uint8_t>(got[1]));
    }
}

TEST(LossyUdpProxyTest, DropsCountedByKindAndRepeatedBySeed) {
    UdpTestPeer client("127.0.0.6");
    UdpTestPeer target("127.0.0.7");
    LossyUdpProxy::Faults faults;
    faults.drop = 0.3;
    LossyUdpProxy first("127.0.0.8", target.address(), 11, faults);
    const Arrivals a = pump(first, client, target, 100);
    // The same seed and the same datagrams in the same order must lose the same numbers, although
    // this proxy has other ports.
    LossyUdpProxy second("127.0.0.8", target.address(), 11, faults);
    const Arrivals b = pump(second, client, target, 100);

    int stunMissing = 0;
    int rtpMissing = 0;
    for (int i = 0; i < 100; ++i) {
        if (a.numbers.count(i) == 0) {
            (i % 2 == 0 ? stunMissing : rtpMissing) += 1;
        }
    }
    const LossyUdpProxy::Counts counts = first.counts();
    // About 30 of 100 losses are expected at 0.3; the low bound only shows that dropping took
    // place.
    EXPECT_GT(stunMissing + rtpMissing, 10);
    EXPECT_EQ(counts.stunDropped, stunMissing);
    EXPECT_EQ(counts.rtpDropped, rtpMissing);
    // No duplicates are configured, so each forwarded datagram is one distinct number.
    EXPECT_EQ(counts.forwarded, static_cast<int>(a.numbers.size()));
    EXPECT_EQ(a.numbers, b.numbers);
}

TEST(LossyUdpProxyTest, AnswersReturnToTheClientAndBlackoutDropsBothWays) {
    UdpTestPeer client("127.0.0.6");
    UdpTestPeer target("127.0.0.7");
    target.serve([](const std::string& request, const sockaddr_in&) {
        return std::vector<UdpTestPeer::Reply>{{request + "!"}};
    });
    LossyUdpProxy proxy("127.0.0.8", target.address(), 1, LossyUdpProxy::Faults{});
    client.sendTo(datagram(1), proxy.front());
    sockaddr_in from{};
    EXPECT_EQ(client.receive(2000, &from), datagram(1) + "!");
    // The answer must come from the port the client wrote to, not from the target's own.
    EXPECT_EQ(from.sin_port, proxy.front().sin_port);

    proxy.SetBlackout(true);
    client.sendTo(datagram(2), proxy.front());
    client.sendTo(datagram(3), proxy.front());
    EXPECT_EQ(client.receive(300), "");
    // Datagram 2 is even and counts as STUN, 3 is odd and counts as RTP.
    EXPECT_EQ(proxy.counts().stunDropped, 1);
    EXPECT_EQ(proxy.counts().rtpDropped, 1);
    proxy.SetBlackout(false);
    client.sendTo(datagram(4), proxy.front());
    EXPECT_EQ(client.receive(2000), datagram(4) + "!");
}

TEST(LossyUdpProxyTest, DuplicatesAndReorderingDeliverEveryDatagram) {
    UdpTestPeer client("127.0.0.6");
    UdpTestPeer target("127.0.0.7");
    LossyUdpProxy::Faults faults;
    faults.duplicate = 0.2;
    faults.reorder = 0.2;
    faults.delay = std::chrono::milliseconds(20);
    LossyUdpProxy proxy("127.0.0.8", target.address(), 5, faults);
    const Arrivals arrivals = pump(proxy, client, target, 60);
    const LossyUdpProxy::Counts counts = proxy.counts();
    // Nothing may be lost: a datagram still held when the sending ends leaves once its hold runs
    // out.
    EXPECT_EQ(arrivals.numbers.size(), 60u);
    EXPECT_GT(counts.duplicated, 0);
    EXPECT_GT(counts.reordered, 0);
    EXPECT_EQ(static_cast<int>(arrivals.order.size()), 60 + counts.duplicated);
    // Equal neighbours still count as sorted, so duplicates alone could not satisfy this; a higher
    // number must have come before a lower one.
    EXPECT_FALSE(std::is_sorted(arrivals.order.begin(), arrivals.order.end()));
}

}  // namespace
