#include "AudioCallPair.h"
#include "support/CoturnServer.h"
#include "support/TestSupport.h"
#include "support/UdpTestPeer.h"

#include "call/VandrelCandidate.h"
#include "call/VandrelMYCandidate.h"
#include "net/Scrambler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using audiotest::AudioCallPair;
using audiotest::endOf;

// Engines and stand-in share a constant other than the default, so a mismatch would show.
constexpr uint8_t kKey = 0x3C;

/// The servers the engines learn their addresses from: coturn on 127.0.0.5 (classic STUN, plain) and the
/// relay stand-in on 127.0.0.4 with the engines' scrambling constant. Started once per program and stopped
/// by their process ids when it ends.
struct AddressServers {
    AddressServers() {
        coturnPort = testsupport::freeUdpPort();
        if (!testsupport::startCoturn(coturn, dir, "127.0.0.5", coturnPort)) {
            failure = "coturn: " + coturn.log();
            return;
        }
        standinPort = testsupport::freeUdpPort();
        if (!standin.start({RELAY_STANDIN, "--listen", "127.0.0.4", "--port", std::to_string(standinPort),
                            "--key", std::to_string(kKey)},
                           dir.file("standin.log")) ||
            !testsupport::waitForOutput(standin, "listening on", std::chrono::seconds(5))) {
            failure = "relay stand-in: " + standin.log();
        }
    }
    testsupport::TempDir dir;
    testsupport::TestProcess coturn;
    testsupport::TestProcess standin;
    int coturnPort = 0;
    int standinPort = 0;
    std::string failure;
};
AddressServers& servers() {
    static AddressServers started;
    return started;
}

/// The audio pair with the engines' STUN and relay servers, the proxy left out: the addresses the
/// candidates carry are the ones the servers gave.
class AudioCallRoutes : public AudioCallPair {
protected:
    explicit AudioCallRoutes(int logPort = 0) : AudioCallPair(logPort) {}

    void SetUp() override {
        ASSERT_EQ(servers().failure, "");
        SetScrambleKey(kKey);
        viaProxy = false;
        setOptions(2, 0);
    }
    void TearDown() override { SetScrambleKey(kDefaultScrambleKey); }

    /// Both engines ask coturn for their public address (plain), or the stand-in for it and for a relayed
    /// port (scrambled, as the service's relays are spoken to).
    void useServers(bool relay) {
        const std::string stun = std::to_string(relay ? servers().standinPort : servers().coturnPort);
        connection.SetSTUNServer(relay ? "127.0.0.4" : "127.0.0.5", stun.c_str());
        const std::string turn = relay ? stun : "";
        connection.SetTURNServer(relay ? "127.0.0.4" : "", turn.c_str());
        contextA.SetScrambledServers(relay);
        contextB.SetScrambledServers(relay);
    }

    /// "address:port" the servers gave the session's audio socket for the type ("stun", "relay"); ":" while
    /// there is none.
    static std::string learnt(VandrelSession& session, const std::string& type) {
        std::lock_guard<ZMutex> lock(session.Mutex());
        const VandrelMYCandidate& own = *session.MyCandidate();
        return type == "stun" ? std::string(own.stun_address.c_str()) + ":" + own.stun_port.c_str()
                              : std::string(own.relay_address.c_str()) + ":" + own.relay_port.c_str();
    }
    static std::string localPort(VandrelSession& session) {
        std::lock_guard<ZMutex> lock(session.Mutex());
        return session.MyCandidate()->local_port.c_str();
    }
    /// "type address:port" of the peer candidate the session sends its audio to.
    static std::string elected(VandrelSession& session) {
        std::lock_guard<ZMutex> lock(session.Mutex());
        const VandrelCandidate* current = session.AudioLink().current_candidate;
        return current == nullptr ? "none"
                                  : std::string(current->c_type.c_str()) + " " + current->c_address.c_str() +
                                        ":" + current->c_port.c_str();
    }
};

// Each end announces only the addresses its servers gave it, so the call stands or falls with them: the
// public address coturn saw, then the stand-in's relayed port, which carries every datagram between the
// two. Either way each end sends to such an address and the tone arrives whole.
TEST_F(AudioCallRoutes, TheToneCrossesTheStunAndTheRelayAddressesAlone) {
    struct Case {
        const char* type;
        bool relay;
    };
    for (const Case& c : {Case{"stun", false}, Case{"relay", true}}) {
        SCOPED_TRACE(c.type);
        useServers(c.relay);
        keepOnlyCandidates(c.type);
        endOf(1).devices.Recording()->Clear();
        const std::string id = placedCall("PCMU");
        ASSERT_NE(id, "");
        std::shared_ptr<VandrelSession> sessionA = sessionOf(*a, id);
        std::shared_ptr<VandrelSession> sessionB = sessionOf(*b, id);
        ASSERT_NE(sessionA, nullptr);
        ASSERT_NE(sessionB, nullptr);
        ASSERT_TRUE(
            eventually([&] { return learnt(*sessionA, c.type) != ":" && learnt(*sessionB, c.type) != ":"; }));
        const std::string atA = learnt(*sessionA, c.type);
        const std::string atB = learnt(*sessionB, c.type);
        if (c.relay) {
            EXPECT_EQ(atA.rfind("127.0.0.4:", 0), 0u) << atA;
            EXPECT_EQ(atB.rfind("127.0.0.4:", 0), 0u) << atB;
            EXPECT_NE(atA, atB);
        } else {
            // Nothing translates on loopback: coturn saw each socket as it is bound.
            EXPECT_EQ(atA, "127.0.0.2:" + localPort(*sessionA));
            EXPECT_EQ(atB, "127.0.0.3:" + localPort(*sessionB));
        }
        // Public and relayed addresses join the announcements 1 s and 4 s after the accept: one step
        // past both.
        ASSERT_TRUE(acceptedUntilEstablished(id, "PCMU", 4100));
        if (c.relay) {
            // An end may also elect its own relayed port, learnt from the peer's checks the relay brought
            // there: what it sends to that port the relay hands on to the peer just the same.
            using ::testing::AnyOf;
            using ::testing::Eq;
            EXPECT_THAT(elected(*sessionA), AnyOf(Eq("relay " + atB), Eq("local " + atA)));
            EXPECT_THAT(elected(*sessionB), AnyOf(Eq("relay " + atA), Eq("local " + atB)));
        } else {
            EXPECT_EQ(elected(*sessionA), "stun " + atB);
            EXPECT_EQ(elected(*sessionB), "stun " + atA);
        }
        EXPECT_TRUE(bHearsTone());
        EXPECT_GE(snrOfToneAtB(), 30.0);
        sessionA.reset();
        sessionB.reset();
        hangUp(id);
    }
    keepOnlyCandidates("");
}

/// Collects the datagrams sent to it; made before the pair, so the engines log to it from their first line.
struct LogListener {
    LogListener() { listener.listen(); }
    UdpTestPeer listener;
};

class LoggedAudioCall : protected LogListener, public AudioCallRoutes {
protected:
    LoggedAudioCall() : AudioCallRoutes(listener.port()) {}

    size_t linesHolding(const std::string& text) {
        size_t count = 0;
        for (const std::string& line : listener.requests()) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
};

/// The user names and passwords of the candidates the stanzas carried.
void collectSecrets(const std::vector<std::string>& stanzas, std::set<std::string>* usernames,
                    std::set<std::string>* passwords) {
    static const std::regex pair("username='([^']*)' password='([^']*)'");
    for (const std::string& stanza : stanzas) {
        for (auto it = std::sregex_iterator(stanza.begin(), stanza.end(), pair); it != std::sregex_iterator();
             ++it) {
            usernames->insert((*it)[1].str());
            passwords->insert((*it)[2].str());
        }
    }
}

// The log host gets both ends' lines of a whole call (gathering on the relay, checks, establishment,
// audio, hang-up): none names a candidate password or the user names that make a check pass, whole or
// one half at a time.
TEST_F(LoggedAudioCall, AWholeCallLogsNoCheckSecrets) {
    useServers(true);
    const std::string id = establishedCall("PCMU");
    ASSERT_NE(id, "");
    EXPECT_TRUE(bHearsTone());
    for (int second = 0; second < 2; ++second) {
        playAtB(50);
        clock.advanceMs(1000);
    }
    hangUp(id);
    ASSERT_TRUE(eventually([&] { return linesHolding("~VandrelSession()  destructed!") == 2; }));

    std::set<std::string> usernames;
    std::set<std::string> passwords;
    collectSecrets(endA.sets(), &usernames, &passwords);
    const size_t fromA = usernames.size();
    collectSecrets(endB.sets(), &usernames, &passwords);
    ASSERT_EQ(fromA, 1u);
    ASSERT_EQ(usernames.size(), 2u);
    ASSERT_EQ(passwords.size(), 2u);
    // Either end's user name in full is half of the pair, and the log host gets both ends' lines.
    std::vector<std::string> secrets(passwords.begin(), passwords.end());
    secrets.insert(secrets.end(), usernames.begin(), usernames.end());

    const std::vector<std::string> lines = listener.requests();
    EXPECT_GT(lines.size(), 100u);
    for (const char* expected : {"TURN[0]: my public address = 127.0.0.4", "State: OutgoingEstablished",
                                 "State: IncomingEstablished", "Availability checked", "PING FROM"}) {
        EXPECT_GT(linesHolding(expected), 0u) << expected;
    }
    for (const std::string& line : lines) {
        for (const std::string& secret : secrets) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

}  // namespace
