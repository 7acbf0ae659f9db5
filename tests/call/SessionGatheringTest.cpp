#include "SessionFixture.h"
#include "support/CoturnServer.h"
#include "support/TestSupport.h"
#include "support/UdpTestPeer.h"

#include "net/Scrambler.h"

#include <chrono>
#include <string>

namespace {

// Client and stand-in share a constant other than the default, so a mismatch would show.
constexpr uint8_t kKey = 0x3C;

class SessionGatheringTest : public SessionFixture {
protected:
    void SetUp() override { SetScrambleKey(kKey); }
    void TearDown() override {
        session.reset();
        server.stop();
        SetScrambleKey(kDefaultScrambleKey);
    }

    /// The service's relay stand-in on 127.0.0.4 as both STUN and relay server.
    void startStandin() {
        const std::string port = std::to_string(testsupport::freeUdpPort());
        ASSERT_TRUE(server.start(
            {RELAY_STANDIN, "--listen", "127.0.0.4", "--port", port, "--key", std::to_string(kKey)},
            dir.file("standin.log")))
            << server.failure();
        ASSERT_TRUE(testsupport::waitForOutput(server, "listening on", std::chrono::seconds(5)))
            << server.failure();
        connection.SetSTUNServer("127.0.0.4", port.c_str());
        connection.SetTURNServer("127.0.0.4", port.c_str());
    }

    std::string own(ZString VandrelCandidate::*field, bool video = false) {
        std::lock_guard<ZMutex> lock(session->Mutex());
        VandrelMYCandidate* candidate = video ? session->MyVideoCandidate() : session->MyCandidate();
        return (candidate->*field).c_str();
    }

    testsupport::TempDir dir;
    testsupport::TestProcess server;
};

}  // namespace

TEST_F(SessionGatheringTest, RelayStandinGivesStunAndRelayAddresses) {
    startStandin();
    make(VandrelSession::kStateIncoming);
    waitGathered();
    EXPECT_EQ(own(&VandrelCandidate::stun_address), "127.0.0.2");
    EXPECT_EQ(own(&VandrelCandidate::relay_address), "127.0.0.4");
    const std::string relayPort = own(&VandrelCandidate::relay_port);
    ASSERT_EQ(session->Accept(""), 1);
    clock.advanceMs(4000);
    ASSERT_TRUE(callback.waitUntil([this] { return callback.stanzas.size() >= 3; })) << server.log();
    const std::string last = candidates().back();
    EXPECT_TRUE(has(last, "type='stun' network='0' generation='0' address='127.0.0.2'")) << last;
    EXPECT_TRUE(
        has(last, "type='relay' network='0' generation='0' address='127.0.0.4' port='" + relayPort + "'"));
}

TEST_F(SessionGatheringTest, VideoCandidateOfAGmailPeerStartsOnTheRelay) {
    startStandin();
    make(VandrelSession::kStateIncoming, true, "bob@gmail.com/gmail4F2A");
    waitGathered();
    const std::string relayPort = own(&VandrelCandidate::stun_port, true);
    EXPECT_EQ(own(&VandrelCandidate::c_address, true), "127.0.0.4");
    EXPECT_EQ(own(&VandrelCandidate::c_port, true), relayPort);
    EXPECT_EQ(own(&VandrelCandidate::relay_address, true), "");
    clock.advanceMs(1500);
    ASSERT_TRUE(callback.waitUntil([&] {
        for (const std::string& s : callback.stanzas) {
            if (has(s, "name='video_rtp'") && has(s, "address='127.0.0.4' port='" + relayPort + "'")) {
                return true;
            }
        }
        return false;
    }));
}

TEST_F(SessionGatheringTest, CoturnGivesThePlainStunAddress) {
    const std::string port = std::to_string(testsupport::freeUdpPort());
    ASSERT_TRUE(testsupport::startCoturn(server, dir, "127.0.0.5", std::stoi(port))) << server.failure();
    connection.SetSTUNServer("127.0.0.5", port.c_str());
    context.SetScrambledServers(false);
    make(VandrelSession::kStateIncoming);
    waitGathered();
    EXPECT_EQ(own(&VandrelCandidate::stun_address), "127.0.0.2") << server.log();
    std::string localPort;
    {
        std::lock_guard<ZMutex> lock(session->Mutex());
        localPort = session->MyCandidate()->local_port.c_str();
    }
    EXPECT_EQ(own(&VandrelCandidate::stun_port), localPort);
    EXPECT_EQ(own(&VandrelCandidate::relay_address), "");
}

// The call ends (a hang-up, the program's exit) while its session still waits for a STUN server that never
// answers: letting the session go wakes that wait instead of sitting out the exchange, which asks three
// times a second apart. The session's own clock stands still throughout.
TEST_F(SessionGatheringTest, ReleaseWakesAnExchangeWithASilentServer) {
    UdpTestPeer silent("127.0.0.4");
    silent.listen();
    const std::string port = std::to_string(silent.port());
    connection.SetSTUNServer("127.0.0.4", port.c_str());
    connection.SetTURNServer("127.0.0.4", port.c_str());
    make(VandrelSession::kStateIncoming);
    // The first binding request is out: the session thread waits for its answer.
    ASSERT_TRUE(silent.waitForRequestHolding("", std::chrono::seconds(20)));
    const std::size_t asked = silent.requests().size();
    session.reset();
    // The session is gone: no request follows but one that was already on its way as it went. A thread that
    // sat out the exchange sent the rest of its three.
    EXPECT_LE(silent.requests().size(), asked + 1);
}
