#include "CallCliProcess.h"

#include "media/AudioCallSupport.h"
#include "servers/ProsodyServer.h"
#include "servers/SlixmppPeer.h"
#include "support/AudioSignals.h"
#include "support/CoturnServer.h"
#include "support/SignalMeasures.h"
#include "support/TestSupport.h"
#include "support/UdpTestPeer.h"

#include "platform/devices/WavFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#ifndef RELAY_STANDIN
#error "RELAY_STANDIN must name the relay stand-in program"
#endif

namespace {

using namespace std::chrono_literals;
using callclitest::Phone;

/// Waits until the phone has received the candidates that carry the peer's address and answered their IQ,
/// so that a hang-up after it cannot overtake them.
::testing::AssertionResult answeredCandidatesFrom(Phone& phone, const std::string& address) {
    const std::string mark = "address='" + address + "'";
    if (!phone.waitFor(mark)) {
        return ::testing::AssertionFailure() << "no candidates from " << address << "\n" << phone.log();
    }
    const std::string log = phone.log();
    const size_t line = log.rfind('\n', log.find(mark)) + 1;
    const size_t idAt = log.find(" id='", line) + 5;
    const std::string id = log.substr(idAt, log.find('\'', idAt) - idAt);
    if (!phone.waitFor("DoIqSendResult " + id + " ")) {
        return ::testing::AssertionFailure() << "candidates IQ " << id << " not answered\n" << phone.log();
    }
    return ::testing::AssertionSuccess();
}

// A calls B (whose node is not ASCII) over Prosody: B sees the call with the JID intact and answers, A
// hears the answer, candidates pass both ways, and A's hang-up releases both ends.
TEST(CallCliTest, TwoClientsCallAnswerAndHangUp) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    const std::string bob = "bj\xC3\xB8rn";
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser(bob, "bob-secret")) << server.failure();
    testsupport::TempDir dir;
    Phone a(dir, "a");
    Phone b(dir, "b");
    ASSERT_TRUE(b.start(server, bob + "@localhost", "bob-secret", "127.0.0.3", true)) << b.failure();
    ASSERT_TRUE(b.waitFor("\njid ")) << b.log();
    ASSERT_TRUE(a.start(server, "alice@localhost", "alice-secret", "127.0.0.2", false)) << a.failure();
    ASSERT_TRUE(a.waitFor("\njid ")) << a.log();
    const std::string bobJid = b.lineAfter("\njid ");
    const std::string aliceJid = a.lineAfter("\njid ");
    ASSERT_EQ(bobJid.rfind(bob + "@localhost/", 0), 0u) << bobJid;

    ASSERT_TRUE(a.send("call " + bobJid));
    ASSERT_TRUE(b.waitFor("OnIncomingCall ")) << b.log();
    const std::string incoming = b.lineAfter("OnIncomingCall ");
    const std::string id = incoming.substr(0, incoming.find(' '));
    EXPECT_EQ(incoming, id + " " + aliceJid);
    EXPECT_TRUE(b.waitFor("auto-answer 1")) << b.log();
    EXPECT_TRUE(a.waitFor("OnOutgoingAccepted " + id + " " + bobJid)) << a.log();
    // Each side's own candidates line matches "type='candidates'" too: wait for the other side's address.
    EXPECT_TRUE(answeredCandidatesFrom(a, "127.0.0.3"));
    EXPECT_TRUE(answeredCandidatesFrom(b, "127.0.0.2"));

    ASSERT_TRUE(a.send("hangup"));
    EXPECT_TRUE(a.waitFor("OnReleasedCall " + id + " " + bobJid + " 0 0")) << a.log();
    EXPECT_TRUE(b.waitFor("OnReleasedCall " + id + " " + aliceJid + " 1 0")) << b.log();
    ASSERT_TRUE(a.send("quit"));
    ASSERT_TRUE(b.send("quit"));
    EXPECT_TRUE(a.waitFor("result 0")) << a.log();
    EXPECT_TRUE(b.waitFor("result 0")) << b.log();
    EXPECT_EQ(a.log().find("alice-secret"), std::string::npos);
    // Every session IQ was taken: candidates never run ahead of the call they belong to.
    EXPECT_EQ(a.log().find("DoIqSendError"), std::string::npos) << a.log();
    EXPECT_EQ(b.log().find("DoIqSendError"), std::string::npos) << b.log();
}

/// Writes seconds of a tone (1 kHz unless given) at 8000 peak as an 8 kHz WAV file.
void writeTone(const std::string& path, int seconds, double frequency = 1000) {
    const std::vector<int16_t> samples = testsupport::makeTone(frequency, 8000, seconds * 8000);
    WavFile file;
    ASSERT_EQ(file.Create(path, kCallAudioFormat), 0);
    file.Append(samples.data(), static_cast<int>(samples.size()));
    ASSERT_EQ(file.Close(), 0);
}

/// Waits (bounded) until the WAV file holds more than the bytes.
bool waitForFileSize(const std::string& path, off_t bytes, std::chrono::seconds bound) {
    struct stat info {};
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!(stat(path.c_str(), &info) == 0 && info.st_size > bytes)) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

/// The loudest amplitude of the tone (1 kHz unless given) over 400 ms windows of the WAV file.
double loudestTone(const std::string& path, double frequency = 1000) {
    std::vector<int16_t> played;
    if (WavFile::Load(path, kCallAudioFormat, &played) != 0) {
        return 0;
    }
    double loudest = 0;
    for (size_t at = 0; at + 3200 <= played.size(); at += 800) {
        loudest = std::max(loudest, testsupport::goertzelAmplitude(played.data() + at, 3200, frequency));
    }
    return loudest;
}

// A plays a tone from a file into a call, B answers and records what it plays into a file: both print
// established and the tone is in B's recording.
TEST(CallCliTest, TheToneAPlaysFromAFileIsInTheFileBRecords) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("bob", "bob-secret")) << server.failure();
    testsupport::TempDir dir;
    const std::string tone = dir.file("tone.wav");
    const std::string heard = dir.file("heard.wav");
    // Longer than the checks take to establish the call (a second or two).
    writeTone(tone, 6);
    Phone a(dir, "a");
    Phone b(dir, "b");
    ASSERT_TRUE(b.start(server, "bob@localhost", "bob-secret", "127.0.0.3", true, " --playback " + heard))
        << b.failure();
    ASSERT_TRUE(b.waitFor("\njid ")) << b.log();
    ASSERT_TRUE(a.start(server, "alice@localhost", "alice-secret", "127.0.0.2", false, " --capture " + tone))
        << a.failure();
    ASSERT_TRUE(a.waitFor("calls carry sound")) << a.log();
    ASSERT_TRUE(a.waitFor("\njid ")) << a.log();
    ASSERT_TRUE(a.send("call " + b.lineAfter("\njid ") + " PCMU"));
    ASSERT_TRUE(a.waitFor("OnOutgoingEstablished ")) << a.log();
    ASSERT_TRUE(b.waitFor("OnIncomingEstablished ")) << b.log();
    // Four seconds of B's playback are on disk.
    ASSERT_TRUE(waitForFileSize(heard, 64000, 20s));
    ASSERT_TRUE(a.send("hangup"));
    ASSERT_TRUE(b.waitFor("OnReleasedCall ")) << b.log();
    ASSERT_TRUE(a.send("quit"));
    ASSERT_TRUE(b.send("quit"));
    EXPECT_TRUE(a.waitFor("result 0")) << a.log();
    EXPECT_TRUE(b.waitFor("result 0")) << b.log();

    EXPECT_GT(loudestTone(heard), 8000 / 3.0);
}

// A's media sockets are on every address of the machine, as the program's are, and it announces one of them
// (127.0.0.2, standing for the machine's own address); B is on another loopback address (127.0.0.3). The
// route from A to B leaves from 127.0.0.1, so A must answer B's checks from the address B asked at, and it
// must check B at the loopback address B named once B's checks came from there. The call is established on
// both ends and the tones cross both ways.
TEST(CallCliTest, AnEndOnEveryAddressConnectsWithAnEndOnAnotherLoopbackAddress) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("bob", "bob-secret")) << server.failure();
    testsupport::TempDir dir;
    // A tone of its own for each end: each end's echo canceller would take the other's for its own echo.
    const std::string aTone = dir.file("a-tone.wav");
    const std::string bTone = dir.file("b-tone.wav");
    const std::string aHeard = dir.file("a-heard.wav");
    const std::string bHeard = dir.file("b-heard.wav");
    writeTone(aTone, 10);
    writeTone(bTone, 10, 600);
    Phone a(dir, "a");
    Phone b(dir, "b");
    ASSERT_TRUE(b.start(server, "bob@localhost", "bob-secret", "127.0.0.3", true,
                        " --capture " + bTone + " --playback " + bHeard))
        << b.failure();
    ASSERT_TRUE(b.waitFor("\njid ")) << b.log();
    ASSERT_TRUE(a.start(server, "alice@localhost", "alice-secret", "", false,
                        " --announce 127.0.0.2 --capture " + aTone + " --playback " + aHeard))
        << a.failure();
    ASSERT_TRUE(a.waitFor("\njid ")) << a.log();

    ASSERT_TRUE(a.send("call " + b.lineAfter("\njid ") + " PCMU"));
    ASSERT_TRUE(a.waitFor("OnOutgoingEstablished ")) << a.log() << b.log();
    ASSERT_TRUE(b.waitFor("OnIncomingEstablished ")) << b.log() << a.log();
    // Four seconds of each end's playback.
    ASSERT_TRUE(waitForFileSize(aHeard, 64000, 40s)) << a.log() << b.log();
    ASSERT_TRUE(waitForFileSize(bHeard, 64000, 40s)) << b.log() << a.log();
    ASSERT_TRUE(a.send("hangup"));
    ASSERT_TRUE(b.waitFor("OnReleasedCall ")) << b.log();
    ASSERT_TRUE(a.send("quit"));
    ASSERT_TRUE(b.send("quit"));
    EXPECT_TRUE(a.waitFor("result 0")) << a.log();
    EXPECT_TRUE(b.waitFor("result 0")) << b.log();
    EXPECT_GT(loudestTone(aHeard, 600), 8000 / 3.0);
    EXPECT_GT(loudestTone(bHeard), 8000 / 3.0);
}

// Both ends announce a local address nobody answers at, so the tone can only cross the addresses their
// servers gave them: the public address coturn saw (--stun, classic STUN) or the port the relay stand-in
// allocated (--turn, scrambled like the service's relays), which carries every datagram between the two.
TEST(CallCliTest, TheToneCrossesAStunAddressAndARelay) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("bob", "bob-secret")) << server.failure();
    struct Route {
        const char* name;
        bool relay;
    };
    for (const Route route : {Route{"stun", false}, Route{"relay", true}}) {
        SCOPED_TRACE(route.name);
        testsupport::TempDir dir;
        testsupport::TestProcess addresses;
        const int port = testsupport::freeUdpPort();
        std::string servers;
        if (route.relay) {
            ASSERT_TRUE(
                addresses.start({RELAY_STANDIN, "--listen", "127.0.0.4", "--port", std::to_string(port)},
                                dir.file("standin.log")))
                << addresses.failure();
            ASSERT_TRUE(testsupport::waitForOutput(addresses, "listening on", 5s)) << addresses.failure();
            servers = " --turn 127.0.0.4:" + std::to_string(port);
        } else {
            ASSERT_TRUE(testsupport::startCoturn(addresses, dir, "127.0.0.5", port)) << addresses.failure();
            servers = " --stun 127.0.0.5:" + std::to_string(port) + " --plain-servers";
        }
        const std::string tone = dir.file("tone.wav");
        const std::string heard = dir.file("heard.wav");
        // The relayed address is announced 4 s after the accept; the tone outlasts that and the checks.
        writeTone(tone, 14);
        Phone a(dir, "a");
        Phone b(dir, "b");
        const std::string nobody = " --announce 127.0.0.254";
        ASSERT_TRUE(b.start(server, "bob@localhost", "bob-secret", "127.0.0.3", true,
                            servers + nobody + " --playback " + heard))
            << b.failure();
        ASSERT_TRUE(b.waitFor("\njid ")) << b.log();
        ASSERT_TRUE(a.start(server, "alice@localhost", "alice-secret", "127.0.0.2", false,
                            servers + nobody + " --capture " + tone))
            << a.failure();
        ASSERT_TRUE(a.waitFor("\njid ")) << a.log();
        ASSERT_TRUE(a.send("call " + b.lineAfter("\njid ") + " PCMU"));
        ASSERT_TRUE(a.waitFor("OnOutgoingEstablished ")) << a.log();
        ASSERT_TRUE(b.waitFor("OnIncomingEstablished ")) << b.log();
        const std::string announced = std::string("type='") + route.name + "'";
        EXPECT_TRUE(a.waitFor(announced)) << a.log();
        EXPECT_TRUE(b.waitFor(announced)) << b.log();
        // Ten seconds of B's playback: past the relayed address's turn and the checks it takes.
        ASSERT_TRUE(waitForFileSize(heard, 160000, 40s));
        ASSERT_TRUE(a.send("hangup"));
        ASSERT_TRUE(b.waitFor("OnReleasedCall ")) << b.log();
        ASSERT_TRUE(a.send("quit"));
        ASSERT_TRUE(b.send("quit"));
        EXPECT_TRUE(a.waitFor("result 0")) << a.log();
        EXPECT_TRUE(b.waitFor("result 0")) << b.log();
        EXPECT_GT(loudestTone(heard), 8000 / 3.0) << a.log() << b.log();
    }
}

// A third account meddles with a live call between A and B and is refused; then, as a caller of its own,
// it offers an audio and a video call, B takes them, and its reject ends B's call with a terminate back.
TEST(CallCliTest, AThirdPartyIsRefusedAndItsOwnCallsAreTaken) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("bob", "bob-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("mallory", "mallory-secret")) << server.failure();
    testsupport::TempDir dir;
    Phone a(dir, "a");
    Phone b(dir, "b");
    ASSERT_TRUE(b.start(server, "bob@localhost", "bob-secret", "127.0.0.3", true)) << b.failure();
    ASSERT_TRUE(b.waitFor("\njid ")) << b.log();
    ASSERT_TRUE(a.start(server, "alice@localhost", "alice-secret", "127.0.0.2", false)) << a.failure();
    ASSERT_TRUE(a.waitFor("\njid ")) << a.log();
    const std::string bobJid = b.lineAfter("\njid ");
    testservers::SlixmppPeer mallory;
    ASSERT_TRUE(mallory.start(server, "mallory@localhost/m", "mallory-secret")) << mallory.failure();

    ASSERT_TRUE(a.send("call " + bobJid));
    ASSERT_TRUE(b.waitFor("auto-answer 1")) << b.log();
    const std::string incoming = b.lineAfter("OnIncomingCall ");
    const std::string id = incoming.substr(0, incoming.find(' '));
    const std::string ns = "xmlns='http://www.google.com/session'";
    for (const std::string type : {"terminate", "candidates", "accept"}) {
        ASSERT_TRUE(mallory.command("iq " + bobJid + " set <session " + ns + " type='" + type + "' id='" +
                                    id + "' initiator='mallory@localhost/m'/>"));
    }
    EXPECT_TRUE(mallory.waitForLines("iq_error", 3)) << mallory.output();
    EXPECT_EQ(mallory.output().find("iq_result"), std::string::npos) << mallory.output();
    EXPECT_EQ(b.log().find("OnReleasedCall"), std::string::npos) << b.log();

    const std::string audio =
        "<session " + ns +
        " type='initiate' id='88877777771' initiator='mallory@localhost/m'><description "
        "xmlns='http://www.google.com/session/phone'><payload-type id='98' name='speex' "
        "bitrate='8000'/><payload-type id='0' name='PCMU'/></description></session>";
    ASSERT_TRUE(mallory.command("iq " + bobJid + " set " + audio));
    EXPECT_TRUE(b.waitFor("OnIncomingCall 88877777771 mallory@localhost/m")) << b.log();
    EXPECT_TRUE(mallory.waitFor("session bob@localhost/")) << mallory.output();
    EXPECT_TRUE(mallory.waitFor("accept")) << mallory.output();
    EXPECT_TRUE(mallory.waitFor("name=\"speex\"")) << mallory.output();

    const std::string video =
        "<ses:session xmlns:ses='http://www.google.com/session' type='initiate' id='88877777772' "
        "initiator='mallory@localhost/m'><vid:description xmlns:vid='http://www.google.com/session/video' "
        "xmlns:pho='http://www.google.com/session/phone'><vid:payload-type id='34' name='H263' width='176' "
        "height='144' framerate='15'/><pho:payload-type id='0' name='PCMU'/></vid:description></ses:session>";
    // Sent raw: the peer's own serialiser would turn the prefixes into default namespaces.
    ASSERT_TRUE(mallory.command("raw <iq type='set' id='v1' to='" + bobJid + "'>" + video + "</iq>"));
    EXPECT_TRUE(b.waitFor("OnIncomingVideoCall 88877777772 mallory@localhost/m")) << b.log();

    ASSERT_TRUE(mallory.command("iq " + bobJid + " set <session " + ns +
                                " type='reject' id='88877777771' initiator='mallory@localhost/m'/>"));
    EXPECT_TRUE(b.waitFor("OnReleasedCall 88877777771 mallory@localhost/m 2 0")) << b.log();
    EXPECT_TRUE(mallory.waitFor("terminate")) << mallory.output();
    EXPECT_EQ(b.log().find("OnReleasedCall " + id), std::string::npos) << "A's call goes on";
    ASSERT_TRUE(a.send("quit"));
    ASSERT_TRUE(b.send("quit"));
}

// Two clients with the pattern camera in a video call over Prosody: each counts the pictures the other
// sends, at the camera's size.
TEST(CallCliTest, AVideoCallCarriesPicturesBothWays) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("bob", "bob-secret")) << server.failure();
    testsupport::TempDir dir;
    Phone a(dir, "a");
    Phone b(dir, "b");
    ASSERT_TRUE(b.start(server, "bob@localhost", "bob-secret", "127.0.0.3", true, " --video pattern"))
        << b.failure();
    ASSERT_TRUE(b.waitFor("\njid ")) << b.log();
    ASSERT_TRUE(a.start(server, "alice@localhost", "alice-secret", "127.0.0.2", false, " --video pattern"))
        << a.failure();
    ASSERT_TRUE(a.waitFor("\njid ")) << a.log();
    EXPECT_NE(a.log().find("calls carry no sound and video"), std::string::npos) << a.log();

    ASSERT_TRUE(a.send("vcall " + b.lineAfter("\njid ")));
    ASSERT_TRUE(b.waitFor("auto-answer 1")) << b.log();
    EXPECT_TRUE(a.waitFor("pictures 10 176x144")) << a.log();
    EXPECT_TRUE(b.waitFor("pictures 10 176x144")) << b.log();
    // The call's audio is established too.
    EXPECT_TRUE(a.waitFor("OnOutgoingEstablished ")) << a.log();
    EXPECT_TRUE(b.waitFor("OnIncomingEstablished ")) << b.log();
    // The video call is the current one: a bare hang-up ends it.
    ASSERT_TRUE(a.send("hangup"));
    EXPECT_TRUE(a.waitFor("hangup 1")) << a.log();
    EXPECT_TRUE(b.waitFor("OnReleasedCall ")) << b.log();
    ASSERT_TRUE(a.send("quit"));
    ASSERT_TRUE(b.send("quit"));
    EXPECT_TRUE(a.waitFor("result 0")) << a.log();
    EXPECT_TRUE(b.waitFor("result 0")) << b.log();
}

/// The values of every username and password attribute in the text, whichever quotes they stand in.
std::set<std::string> checkSecretsIn(const std::string& text) {
    static const std::regex attribute("(?:username|password)=[\"']([^\"']+)[\"']");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), attribute); it != std::sregex_iterator(); ++it) {
        found.insert((*it)[1].str());
    }
    return found;
}

// A third account calls B and plays the other end of the call: its candidate points at a socket of the
// test's, which answers B's checks, so B's call is established. The same candidates reach xmpp-cli. No line
// either program prints holds the peer's or B's own candidate user name or password, which the test learns
// from what the peer received and from B's checks on the wire; the lines are there, masked.
TEST(CallCliTest, NoLineOfACallHoldsACheckSecret) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("bob", "bob-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("carol", "carol-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("mallory", "mallory-secret")) << server.failure();
    testsupport::TempDir dir;
    Phone b(dir, "b");
    Phone c(dir, "c");
    // With a playback file the call runs its media threads, which answer and send the checks.
    ASSERT_TRUE(b.start(server, "bob@localhost", "bob-secret", "127.0.0.3", true,
                        " --playback " + dir.file("heard.wav")))
        << b.failure();
    ASSERT_TRUE(b.waitFor("\njid ")) << b.log();
    ASSERT_TRUE(c.startXmppCli(server, "carol@localhost", "carol-secret"));
    ASSERT_TRUE(c.waitFor("\njid ")) << c.log();
    const std::string bobJid = b.lineAfter("\njid ");
    testservers::SlixmppPeer mallory;
    ASSERT_TRUE(mallory.start(server, "mallory@localhost/m", "mallory-secret")) << mallory.failure();
    UdpTestPeer media("127.0.0.7");
    media.serve([](const std::string& check, const sockaddr_in&) {
        return std::vector<UdpTestPeer::Reply>{{audiotest::pongFor(check)}};
    });

    const std::string ns = "xmlns='http://www.google.com/session'";
    const std::string id = "88877777781";
    ASSERT_TRUE(mallory.command("iq " + bobJid + " set <session " + ns + " type='initiate' id='" + id +
                                "' initiator='mallory@localhost/m'><description "
                                "xmlns='http://www.google.com/session/phone'><payload-type id='0' "
                                "name='PCMU'/></description></session>"));
    ASSERT_TRUE(b.waitFor("auto-answer 1")) << b.log();
    ASSERT_TRUE(mallory.waitFor("candidates")) << mallory.output();
    const std::string peerName = "MALLORYUSERNAME1";
    const std::string peerPassword = "MALLORYPASSWORD1";
    const std::string candidates = "<session " + ns + " type='candidates' id='" + id +
                                   "' initiator='mallory@localhost/m'><candidate name='rtp' address='127.0.0.7' "
                                   "port='" + std::to_string(media.port()) + "' username='" + peerName +
                                   "' password='" + peerPassword +
                                   "' preference='1' protocol='udp' type='local' network='0' generation='0'/>"
                                   "</session>";
    ASSERT_TRUE(mallory.command("iq " + bobJid + " set " + candidates));
    ASSERT_TRUE(mallory.command("iq " + c.lineAfter("\njid ") + " set " + candidates));
    ASSERT_TRUE(b.waitFor("OnIncomingEstablished " + id)) << b.log();
    ASSERT_TRUE(c.waitFor("type='candidates'")) << c.log();

    // B's own secrets as the peer received them, and B's user name as its checks carried it.
    std::set<std::string> secrets = checkSecretsIn(mallory.output());
    ASSERT_GE(secrets.size(), 2u) << mallory.output();
    ASSERT_TRUE(secrets.count(peerName) == 0 && secrets.count(peerPassword) == 0);
    const STUNMessage check = audiotest::readCheck(media.requests().front());
    ZString pair(STUNMessage::kCapacity);
    ASSERT_EQ(check.GetUsername(&pair), 1);
    ASSERT_EQ(std::string(pair.c_str()).substr(0, 16), peerName);
    const std::string bobName = std::string(pair.c_str()).substr(16);
    EXPECT_EQ(secrets.count(bobName), 1u) << "the name B announced is the one its checks carry";
    secrets.insert({peerName, peerPassword, bobName});

    ASSERT_TRUE(b.send("hangup"));
    ASSERT_TRUE(b.waitFor("OnReleasedCall " + id)) << b.log();
    ASSERT_TRUE(b.send("quit"));
    ASSERT_TRUE(c.send("quit"));
    EXPECT_TRUE(b.waitFor("result 0")) << b.log();
    EXPECT_TRUE(c.waitFor("result 0")) << c.log();
    for (const std::string& secret : secrets) {
        EXPECT_EQ(b.log().find(secret), std::string::npos) << secret << " in call-cli's lines:\n" << b.log();
        EXPECT_EQ(c.log().find(secret), std::string::npos) << secret << " in xmpp-cli's lines:\n" << c.log();
    }
    // The lines that carried them are there, masked.
    for (const std::string& log : {b.log(), c.log()}) {
        EXPECT_NE(log.find("username='" + peerName.substr(0, 4) + "********'"), std::string::npos) << log;
        EXPECT_NE(log.find("password='***'"), std::string::npos) << log;
    }
    EXPECT_NE(b.log().find("username='" + bobName.substr(0, 4) + "********' password='***'"), std::string::npos)
        << b.log();
}

}  // namespace
