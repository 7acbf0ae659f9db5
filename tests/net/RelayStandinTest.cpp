#include "support/TestSupport.h"
#include "support/UdpTestPeer.h"

#include "net/Scrambler.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <vector>

namespace {

// Client and stand-in share a constant other than the default, so a mismatch would show.
constexpr uint8_t kKey = 0x3C;

class RelayStandinTest : public ::testing::Test {
protected:
    void SetUp() override { SetScrambleKey(kKey); }
    void TearDown() override { SetScrambleKey(kDefaultScrambleKey); }

    /// Starts a stand-in with the extra options and returns its port text.
    std::string start(const std::vector<std::string>& extra = {}) {
        port = std::to_string(testsupport::freeUdpPort());
        std::vector<std::string> argv = {RELAY_STANDIN, "--port", port, "--key", std::to_string(kKey)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        // EXPECT rather than ASSERT, since gtest's fatal checks only work in functions returning
        // void. After a failed start the test runs on and fails again at its own first check.
        EXPECT_TRUE(standin.start(argv, dir.file("standin.log"))) << standin.failure();
        // UDP offers no connect to poll, and a datagram sent before the child has bound its port
        // would be lost, so the log line is the sign that it is ready.
        EXPECT_TRUE(testsupport::waitForOutput(standin, "listening on", std::chrono::seconds(5)))
            << standin.failure();
        return port;
    }

    struct Probe {
        int result;
        int level;
        int latency;
    };
    /// Probes the running stand-in; level and latency start at -5 so untouched outs show.
    Probe probe() {
        ZString host("127.0.0.1");
        ZString portText(port.c_str());
        Probe out{0, -5, -5};
        out.result = connection.ProbeSTUN(&host, &portText, &out.level, &out.latency);
        return out;
    }

    // Members are destroyed in reverse order, so the process object goes before the directory that
    // holds its log.
    testsupport::TempDir dir;
    testsupport::TestProcess standin;
    std::string port;
    ZConnection connection{false};
};

std::string text(const ZString& address, const ZString& port) {
    return std::string(address.c_str()) + ":" + port.c_str();
}

}  // namespace

TEST_F(RelayStandinTest, BindingReportsTheSocketsOwnAddress) {
    start();
    UDPSTUNSocket socket(&connection);
    ASSERT_EQ(socket.STUNBind("127.0.0.1", port.c_str()), 1);
    ZString address;
    ZString publicPort;
    ZString localAddress;
    ZString localPort;
    socket.GetPublicAddress(&address, &publicPort);
    socket.GetLocalSocketAddress(&localAddress, &localPort);
    // No address translation happens on loopback, so the address the server sees must be the
    // socket's own local port.
    EXPECT_EQ(text(address, publicPort), "127.0.0.1:" + std::string(localPort.c_str()));
}

TEST_F(RelayStandinTest, AllocatedPortForwardsBothWays) {
    start();
    UDPSTUNSocket socket(&connection);
    ASSERT_EQ(socket.ConnectTURN("127.0.0.1", port.c_str()), 1);
    ZString relayAddress;
    ZString relayPort;
    socket.GetRelayAddress(&relayAddress, &relayPort);
    ASSERT_STREQ(relayAddress.c_str(), "127.0.0.1");
    // A relayed port equal to the server's own would mean that no separate port was allocated.
    ASSERT_NE(std::string(relayPort.c_str()), port);

    // A peer sends to the relayed address; the datagram reaches the socket that allocated it.
    UdpTestPeer peer;
    sockaddr_in relayed = loopback(std::atoi(relayPort.c_str()));
    peer.sendTo("hello from the peer", relayed);
    ZString buffer(1500);
    socket.SetReadTimeout(2000000);
    ASSERT_EQ(socket.Read(&buffer), 19);
    EXPECT_EQ(std::string(buffer.data, 19), "hello from the peer");

    // The reply goes back through the relay to the peer it latched on to.
    ZString sender;
    ZString senderPort;
    socket.GetSourceAddress(&sender, &senderPort);
    // The datagram was forwarded, so its source is the relayed port and not the peer's own;
    // answering that source is what sends the reply through the relay.
    EXPECT_EQ(text(sender, senderPort), text(relayAddress, relayPort));
    ZString reply("and back");
    ASSERT_EQ(socket.Write(&reply, socket.SourceAddress()), 8);
    EXPECT_EQ(peer.receive(2000), "and back");

    // A second allocation by the same socket keeps its relayed port.
    ASSERT_EQ(socket.ConnectTURN("127.0.0.1", port.c_str()), 1);
    ZString again;
    ZString againPort;
    socket.GetRelayAddress(&again, &againPort);
    EXPECT_EQ(text(again, againPort), text(relayAddress, relayPort));
}

TEST_F(RelayStandinTest, ProbeMeasuresLevelAndDelay) {
    start({"--delay-ms", "120"});
    Probe result = probe();
    ASSERT_EQ(result.result, 1);
    EXPECT_EQ(result.level, 100);
    EXPECT_GE(result.latency, 120);
    EXPECT_LT(result.latency, 2000);
}

TEST_F(RelayStandinTest, DuplicatedAnswersCountOncePerRequest) {
    start({"--duplicate"});
    Probe result = probe();
    ASSERT_EQ(result.result, 1);
    // Counting each answer instead of each answered request would push the level past 100 here.
    EXPECT_EQ(result.level, 100);
    EXPECT_GE(result.latency, 0);
}

TEST_F(RelayStandinTest, LostAnswersLowerTheLevel) {
    start({"--drop-first", "5"});
    Probe result = probe();
    ASSERT_EQ(result.result, 1);
    // Five lost answers cost 25 points, which fits a percentage over 20 requests: 15 / 20 = 75.
    EXPECT_EQ(result.level, 75);
}

TEST_F(RelayStandinTest, AnswersFromAnotherPortAreIgnored) {
    start({"--spoof"});
    Probe result = probe();
    // A server that never answers validly gives 0, not -1, and both outs are written: the -5 they
    // started with is replaced by 0 and -1.
    EXPECT_EQ(result.result, 0);
    EXPECT_EQ(result.level, 0);
    EXPECT_EQ(result.latency, -1);

    UDPSTUNSocket socket(&connection);
    EXPECT_EQ(socket.STUNBind("127.0.0.1", port.c_str()), 0);
    ZString address;
    ZString publicPort;
    socket.GetPublicAddress(&address, &publicPort);
    EXPECT_STREQ(address.c_str(), "0.0.0.0");
}

TEST(RelayProbe, BadArgumentsAndUnusableServerLeaveOutsAlone) {
    ZConnection connection(false);
    ZString host("127.0.0.1");
    ZString port("0");
    int level = 42;
    int latency = 43;
    EXPECT_EQ(connection.ProbeSTUN(nullptr, &port, &level, &latency), -1);
    EXPECT_EQ(connection.ProbeSTUN(&host, &port, &level, nullptr), -1);
    // Port 0 cannot be probed, so this ends like a null argument: -1 with both outs as they were.
    // Their different start values would also show one being written to the other.
    EXPECT_EQ(connection.ProbeSTUN(&host, &port, &level, &latency), -1);
    EXPECT_EQ(level, 42);
    EXPECT_EQ(latency, 43);
}
