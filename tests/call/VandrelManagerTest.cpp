/*
 * Runs call managers end to end: a and b trade session stanzas through a test harness, while endA
 * and endB log what each side's application was told. A test places a call or injects a stanza
 * with sendTo, blocks in waitLine until the matching log line appears, then inspects the session.
 * Calls and stanzas are handled asynchronously, so state without a log line is polled through
 * eventually, and a session's candidates and payloads are read under its mutex. A filter decides
 * which stanzas are delivered, which lets a test play one end itself or leave a call unanswered.
 */
#include "ManagerPair.h"

#include "call/VandrelCandidate.h"
#include "call/VandrelManagerWraper.h"
#include "call/VandrelPayload.h"
#include "call/VandrelReleaseReason.h"
#include "call/VandrelSession.h"
#include "net/STUNMessage.h"
#include "net/Scrambler.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using VandrelManagerTest = ManagerPair;

// An outsider to the call in the steering test and a caller in later ones, where the bare part
// before the slash is what counts as the account.
const char kMallory[] = "mallory@example.org/m";

// Builds an offer in the plain style, where xmlns and not an element prefix tells the kind of
// description. Arguments are pasted in unescaped between single quotes. The initiator is only an
// attribute: the sender is whatever sendTo is given, so a test that wants both to agree passes the
// JID twice.
std::string plainInitiate(const std::string& id, const std::string& payloads,
                          const std::string& initiator = "mallory@example.org/m") {
    return "<session xmlns='http://www.google.com/session' type='initiate' id='" + id + "' initiator='" +
           initiator + "'><description xmlns='http://www.google.com/session/phone'>" + payloads +
           "</description></session>";
}

// The initiator is alice whoever sends the stanza, so in the steering test the sender given to
// sendTo is what separates accepted from refused.
std::string session(const std::string& type, const std::string& id, const std::string& body = "") {
    return "<session xmlns='http://www.google.com/session' type='" + type + "' id='" + id +
           "' initiator='alice@example.org/a'>" + body + "</session>";
}

// The default username has 16 characters, a length that is accepted. The port is text so that a
// value such as 70000 can be written.
std::string candidate(const std::string& name, const std::string& address, const std::string& port,
                      const std::string& username = "AbCdEfGhIjKlMnOp", const std::string& type = "local") {
    return "<candidate name='" + name + "' address='" + address + "' port='" + port + "' username='" +
           username + "' password='secretsecretsecr' preference='1.0' protocol='udp' type='" + type +
           "' network='0' generation='0'/>";
}

}  // namespace

TEST_F(VandrelManagerTest, CallIsAcceptedAndHungUpWithEachEndTold) {
    std::string id;
    const std::string incoming = callBob(&id);
    ASSERT_FALSE(incoming.empty());
    EXPECT_TRUE(std::regex_match(id, std::regex("888[0-9]{8}"))) << id;
    EXPECT_EQ(incoming, "incoming " + id + " " + kAlice);
    EXPECT_TRUE(endA.hasLine("outgoing " + id + " " + kBob));
    EXPECT_FALSE(endA.waitLine("result iq1 ").empty()) << "A's initiate is acknowledged by B";

    ASSERT_EQ(b->Accept(id.c_str(), ""), 1);
    // Waiting for A's line first puts the state check after B's accept has reached A; without the
    // wait the two would race.
    EXPECT_EQ(endA.waitLine("outgoing-accepted "), "outgoing-accepted " + id + " " + kBob);
    EXPECT_EQ(a->FindSession(id.c_str())->State(), VandrelSession::kStateAcceptedByPeer);

    // The session threads announce their candidates at once; each side takes the other's.
    EXPECT_TRUE(eventually([&] {
        auto sa = a->FindSession(id.c_str());
        auto sb = b->FindSession(id.c_str());
        // Both sessions are locked while the counts are read, and the locks are released on
        // return, so they are free between polls.
        std::lock_guard<ZMutex> la(sa->Mutex());
        std::lock_guard<ZMutex> lb(sb->Mutex());
        return sa->Candidates().CountCandidates() > 0 && sb->Candidates().CountCandidates() > 0;
    }));

    ASSERT_EQ(a->Terminate(id.c_str()), 1);
    // The first number is the release reason: 0 for the side that hung up and 1 for the other, the
    // positions of EndedByLocalUser and EndedByRemoteUser among the reason names.
    EXPECT_EQ(endA.waitLine("released "), "released " + id + " 0 0");
    EXPECT_EQ(endB.waitLine("released "), "released " + id + " 1 0");
    EXPECT_EQ(a->Terminate(id.c_str()), 0) << "an ended call is not ended twice";
    EXPECT_EQ(b->Terminate("88800000000"), 0);
    EXPECT_FALSE(endA.hasLine("error ")) << "every stanza of the call was taken";
    EXPECT_FALSE(endB.hasLine("error ")) << "every stanza of the call was taken";
}

TEST_F(VandrelManagerTest, OnlyTheSessionsPeerSteersIt) {
    std::string id;
    ASSERT_FALSE(callBob(&id).empty());
    // Every row uses the right session id, so only the sender varies. Mallory and another resource
    // of alice's own account get item-not-found, the same answer as for an unknown id. The last
    // row differs from alice's JID only in letter case and is taken.
    struct Case {
        const char* from;
        std::string text;
        const char* answer;
    } cases[] = {
        {kMallory, session("terminate", id), "error m1 mallory@example.org/m item-not-found"},
        {kMallory, session("candidates", id, candidate("rtp", "127.0.0.9", "4000")),
         "error m2 mallory@example.org/m item-not-found"},
        {kMallory, session("accept", id), "error m3 mallory@example.org/m item-not-found"},
        {"alice@example.org/other", session("reject", id), "error m4 alice@example.org/other item-not-found"},
        {"ALICE@Example.org/a", session("candidates", id), "result m5 ALICE@Example.org/a"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string iq = "m" + std::to_string(++n);
        sendTo(kBob, c.from, iq, c.text);
        const std::string answer(c.answer);
        EXPECT_EQ(endB.waitLine(answer.substr(0, answer.find(' ') + 1) + iq + " "), answer);
    }
    auto live = b->FindSession(id.c_str());
    ASSERT_NE(live, nullptr);
    // The terminate, accept and reject above would each have moved the session out of this state
    // had one been obeyed.
    EXPECT_EQ(live->State(), VandrelSession::kStateIncoming);
    std::lock_guard<ZMutex> lock(live->Mutex());
    EXPECT_EQ(live->Candidates().FindCandidateByAddress("127.0.0.9", "4000"), nullptr);
}

TEST_F(VandrelManagerTest, EveryRefusedStanzaGetsItsErrorAndChangesNothing) {
    std::string id;
    ASSERT_FALSE(callBob(&id).empty());
    // The padding alone is as long as the limit, so the element around it pushes the text past
    // kMaxSessionText.
    const std::string big(VandrelManager::kMaxSessionText, ' ');
    // The rows run from texts without a type or an id, through unknown ids and types, to initiates
    // that reuse a live id or have no usable description. Element names are matched with case, so
    // Description does not count as a description, although the next test has the type 'Initiate'
    // accepted.
    struct Case {
        std::string text;
        const char* condition;
    } cases[] = {
        {"<session id='1'/>", "bad-request"},
        {"<session type='terminate'/>", "bad-request"},
        {"", "bad-request"},
        {session("candidates", id, big), "bad-request"},
        {session("terminate", "88899999999"), "item-not-found"},
        {session("redirect", id), "feature-not-implemented"},
        {session("frobnicate", id), "feature-not-implemented"},
        {session("accept", id, "<description/>"), "unexpected-request"},  // B's session is incoming
        {session("transport-info", id, candidate("rtp", "127.0.0.9", "4000")), "bad-request"},
        {plainInitiate(id, "<payload-type id='0' name='PCMU'/>"), "conflict"},
        {"<session type='initiate' id='88811111111' initiator='x'/>", "bad-request"},
        {"<session type='initiate' id='88811111112'><Description/></session>", "bad-request"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string iq = "e" + std::to_string(++n);
        sendTo(kBob, kAlice, iq, c.text);
        // The blank after the iq id matters: without it, waiting for e1 could also match e10, e11
        // or e12.
        EXPECT_EQ(endB.waitLine("error " + iq + " "), "error " + iq + " " + kAlice + " " + c.condition) << n;
        EXPECT_FALSE(endB.hasLine("result " + iq + " ")) << n;
    }
    // Three rows are initiates, one reusing the live id and two with fresh ids; none may leave a
    // session behind, so A's call remains the only one.
    EXPECT_EQ(b->CountSessions(), 1);
    EXPECT_EQ(b->FindSession(id.c_str())->State(), VandrelSession::kStateIncoming);
}

TEST_F(VandrelManagerTest, IncomingInitiatesLoadTheirPayloadsByStyle) {
    // The loop derives the sender and the expected id from the row number, so row n must carry the
    // id 8880000000n, and the scheme holds for at most nine rows.
    struct Case {
        std::string text;
        const char* event;
        // Expected payload counts after loading. The plain offer counts its "other" child too,
        // giving 3. The prefixed phone description keeps its pho payload and passes over the vid
        // one, giving 1 and 0. A video description fills both counts, giving 1 and 1, and the junk
        // element is dropped.
        int audio;
        int video;
        const char* initiator;  ///< null: the sender
    } cases[] = {
        {plainInitiate("88800000001",
                       "<payload-type id='98' name='speex' bitrate='8000'/><payload-type id='0' name='PCMU'/>"
                       "<other id='3' name='GSM'/>"),
         "incoming ", 3, 0, "mallory@example.org/m"},
        {"<ses:session type='Initiate' id='88800000002' initiator='m@example.org/z'><pho:description>"
         "<pho:payload-type id='0' name='PCMU'/><vid:payload-type id='34' name='H263'/>"
         "</pho:description></ses:session>",
         "incoming ", 1, 0, "m@example.org/z"},
        {"<ses:session type='initiate' id='88800000003'><vid:description>"
         "<vid:payload-type id='97' name='H264' width='320' height='240' framerate='15'/>"
         "<pho:payload-type id='0' name='PCMU'/><junk/></vid:description></ses:session>",
         "incoming-video ", 1, 1, nullptr},
        // The same offer after a server re-serialised it: namespaces in place of prefixes.
        {"<session xmlns='http://www.google.com/session' type='initiate' id='88800000004'>"
         "<description xmlns='http://www.google.com/session/video'><payload-type id='34' name='H263'/>"
         "<payload-type id='0' name='PCMU' xmlns='http://www.google.com/session/phone'/></description></session>",
         "incoming-video ", 1, 1, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string iq = "i" + std::to_string(++n);
        // Each from an account of its own: one account rings once at a time.
        const std::string from = "caller" + std::to_string(n) + "@example.org/m";
        sendTo(kBob, from.c_str(), iq, c.text);
        ASSERT_EQ(endB.waitLine("result " + iq + " "), "result " + iq + " " + from) << n;
        const std::string sid = "8880000000" + std::to_string(n);
        EXPECT_EQ(endB.waitLine(std::string(c.event) + sid), c.event + sid + " " + from) << n;
        auto s = b->FindSession(sid.c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->State(), VandrelSession::kStateIncoming);
        EXPECT_EQ(s->Initiator().c_str(), std::string(c.initiator != nullptr ? c.initiator : from.c_str()))
            << "without initiator the sender is taken";
        std::lock_guard<ZMutex> lock(s->Mutex());
        EXPECT_EQ(s->Payloads().CountPayloads(), c.audio) << n;
        EXPECT_EQ(s->Payloads().CountVideoPayloads(), c.video) << n;
    }
    // The plain description takes every child, in order.
    auto plain = b->FindSession("88800000001");
    std::lock_guard<ZMutex> lock(plain->Mutex());
    // Index 1 is PCMU, so the order of the offer is kept; GSM comes from the child that is not
    // named payload-type.
    EXPECT_STREQ(plain->Payloads().HisCap(0)->name.c_str(), "speex");
    EXPECT_STREQ(plain->Payloads().HisCap(2)->name.c_str(), "GSM");
}

TEST_F(VandrelManagerTest, CandidatesAreCheckedOnceAndBadOnesRefused) {
    // The peer's "rtp" endpoint: a socket of the test's own on 127.0.0.4.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = inet_addr("127.0.0.4");
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    // The address was bound with port 0, so the system picked a free port; getsockname reads it
    // back for the candidate.
    socklen_t size = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    const std::string port = std::to_string(ntohs(at.sin_port));

    sendTo(kBob, kMallory, "i", plainInitiate("88800000007", "<payload-type id='0' name='PCMU'/>"));
    ASSERT_FALSE(endB.waitLine("incoming ").empty());
    const std::string body =
        candidate("rtp", "127.0.0.4", port) + candidate("rtp", "127.0.0.4", port, "ZZZZZZZZZZZZZZZZ") +
        candidate("rtp", "127.0.0.5", "5000", "short") +
        candidate("rtp", "127.0.0.5", "5001", "AbCdEfGhIjKlMnOpQ") +
        candidate("rtp", "127.0.0.5", "5002", "AbCdEfGh jKlMnOp") + candidate("rtp", "0.0.0.0", "5003") +
        candidate("rtp", "127.0.0.5", "70000") + candidate("video_rtp", "127.0.0.6", "6000") +
        candidate("video_rtp", "127.0.0.6", "6000") +
        candidate("rtcp", "127.0.0.7", "7000", "local1local1loca") +
        candidate("rtcp", "127.0.0.8", "8000", "stunstunstunstun", "stun");
    sendTo(kBob, kMallory, "c", session("candidates", "88800000007", body));
    // Refusal works per candidate: the stanza as a whole is still acknowledged although several
    // entries in it are dropped.
    ASSERT_EQ(endB.waitLine("result c "), std::string("result c ") + kMallory);

    auto s = b->FindSession("88800000007");
    {
        std::lock_guard<ZMutex> lock(s->Mutex());
        EXPECT_EQ(s->Candidates().CountCandidates(), 1);
        EXPECT_EQ(s->Candidates().CountVideoCandidates(), 1);
        EXPECT_STREQ(s->PeerRtcpAddress().c_str(), "127.0.0.8");
        EXPECT_STREQ(s->PeerRtcpUsername().c_str(), "stunstunstunstun");
        // There is no wait here: the ping time must already be set once the stanza has been
        // acknowledged.
        EXPECT_NE(s->Candidates().HisCandidate(0)->last_ping_time, 0u);
    }

    // One check, scrambled, naming the candidate and then our own candidate.
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char buffer[1500];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(got, 20);
    ASSERT_TRUE(IsScrambled(buffer, static_cast<int>(got)));
    // Works in place, so it must come after the IsScrambled test and before the message is parsed
    // from the same buffer.
    UnscrambleDatagram(buffer, static_cast<int>(got));
    STUNMessage check(ZString(buffer, static_cast<int>(got)));
    EXPECT_EQ(check.GetType(), 0x0001);
    ZString username(64);
    ASSERT_EQ(check.GetUsername(&username), 1);
    // The two usernames are joined without a separator, the peer's first. Seeing AbCdEfGhIjKlMnOp
    // and not the run of Z shows that the first of the duplicate entries was kept.
    EXPECT_EQ(std::string(username.c_str()),
              std::string("AbCdEfGhIjKlMnOp") + s->MyCandidate()->c_username.c_str());
    EXPECT_EQ(poll(&p, 1, 200), 0) << "the duplicate is not checked again";
    close(fd);
}

TEST_F(VandrelManagerTest, APeersRejectEndsTheOutgoingCallWithATerminateBack) {
    setFilter([](PairStanza& s) { return s.to != kBob; });  // B never hears: the test plays B
    const ZString peer(kBob);
    const ZString codec("PCMU");
    ASSERT_NE(a->Call_S60(&peer, &codec), nullptr);
    const std::string line = endA.waitLine("outgoing ");
    // The word "outgoing" and its blank take nine characters, and an id has eleven: 888 and eight
    // digits.
    const std::string id = line.substr(9, 11);
    ASSERT_TRUE(eventually([&] { return a->FindSession(id.c_str()) != nullptr; }));
    sendTo(kAlice, kBob, "r", session("reject", id));
    // Reason 2 is the position of EndedByRemoteRejected among the reason names.
    EXPECT_EQ(endA.waitLine("released "), "released " + id + " 2 0");
    EXPECT_TRUE(endA.hasLine("result r "));
    const auto sets = endA.sets();
    // The filter keeps the terminate from reaching B, but endA still lists what A sent, so the
    // stanza can be found here.
    EXPECT_TRUE(std::any_of(sets.begin(), sets.end(), [](const std::string& sent) {
        return sent.find("type='terminate'") != std::string::npos;
    }));
}

TEST_F(VandrelManagerTest, QueuedCallsAreMadeInOrderWithTheirOptions) {
    setFilter([](PairStanza&) { return false; });
    VandrelCallOptions first;
    first.StunScramblingMode = 0;
    contextA.SetCallOptions(first);
    const ZString p1("c1@example.org/x");
    const ZString p2("c2@example.org/x");
    const ZString codec("");
    ASSERT_EQ(a->Call_S60(&p1, &codec), &p1);
    // The context changes right after the first call was accepted, perhaps before its session
    // exists. Options must therefore be captured when a call is queued: the first session keeps
    // mode 0 and the second gets the default, 2.
    contextA.SetCallOptions(VandrelCallOptions{});
    ASSERT_EQ(a->Call_S60(&p2, &codec), &p2);
    ASSERT_TRUE(eventually([&] { return a->CountSessions() == 2; }));
    const auto lines = endA.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("c1@"), std::string::npos);
    EXPECT_NE(lines[1].find("c2@"), std::string::npos);
    const std::string id1 = lines[0].substr(9, 11);
    const std::string id2 = lines[1].substr(9, 11);
    EXPECT_EQ(a->FindSession(id1.c_str())->Options().StunScramblingMode, 0);
    EXPECT_EQ(a->FindSession(id2.c_str())->Options().StunScramblingMode, 2);
    // The same peer is refused whatever its letter case.
    const ZString upper("C1@EXAMPLE.ORG/x");
    EXPECT_EQ(a->Call_S60(&upper, &codec), nullptr);
    EXPECT_EQ(a->Call_S60(nullptr, &codec), nullptr);
}

// A call ended a moment ago, whose session has not left the table yet (here held), does not keep its peer
// from being called again at once; a live one does.
TEST_F(VandrelManagerTest, AnEndedCallDoesNotHoldBackTheNextCallToItsPeer) {
    setFilter([](PairStanza&) { return false; });
    const ZString peer("c1@example.org/x");
    const ZString codec("");
    ASSERT_EQ(a->Call_S60(&peer, &codec), &peer);
    ASSERT_FALSE(endA.waitLine("outgoing ").empty());
    const std::string first = endA.lines()[0].substr(9, 11);
    // This reference keeps the session in the table after Terminate, which makes the moment
    // between ending and removal last for the whole test.
    std::shared_ptr<VandrelSession> held = a->FindSession(first.c_str());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(a->Call_S60(&peer, &codec), nullptr) << "the first call still rings";
    ASSERT_EQ(a->Terminate(first.c_str()), 1);

    EXPECT_EQ(a->Call_S60(&peer, &codec), &peer);
    // Two sessions are the ended one still held here and the new call.
    ASSERT_TRUE(eventually([&] { return a->CountSessions() == 2; }));
    EXPECT_NE(a->FindSession(first.c_str()), nullptr) << "the held session stays in the table";
    EXPECT_EQ(a->Call_S60(&peer, &codec), nullptr) << "the second call rings";
}

// One account rings once however many resources and ids it calls from, other accounts still ring, and
// sessions and queued calls together never pass ten.
TEST_F(VandrelManagerTest, OneCallerRingsOnceAndTenCallsAreTheMost) {
    setFilter([](PairStanza& s) { return s.to == kBob; });
    struct Step {
        std::string from;
        bool rings;
    };
    std::vector<Step> steps = {{kMallory, true}};
    // Nine more resources of the same account, each with an id of its own: neither may get round
    // the limit while the first call rings.
    for (int i = 2; i <= 10; ++i) {
        steps.push_back({"mallory@example.org/m" + std::to_string(i), false});
    }
    steps.push_back({"MALLORY@Example.org/other", false});  // the bare JID without case: still Mallory
    steps.push_back({"carol@example.org/c", true});
    for (int i = 3; i <= 9; ++i) {
        steps.push_back({"u" + std::to_string(i) + "@example.org/x", true});
    }
    // The tenth is an outgoing call queued below; an eleventh account finds no room.
    const size_t beforeCap = steps.size();
    steps.push_back({"u11@example.org/x", false});
    int rung = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.from);
        // Nine sessions exist by now: Mallory, carol and u3 to u9. The call to c@ takes the tenth
        // place, so the one to d@ is refused at once, and the offer from u11 sent below in this
        // same step is refused too.
        if (i == beforeCap) {
            const ZString peer("c@example.org/x");
            const ZString other("d@example.org/x");
            const ZString codec("");
            EXPECT_NE(b->Call_S60(&peer, &codec), nullptr);
            EXPECT_EQ(b->Call_S60(&other, &codec), nullptr) << "queued calls count with the sessions";
        }
        const std::string iq = "n" + std::to_string(i);
        // Adding 1000 keeps the tail at four digits, so each id has eleven characters: step 0
        // gives 88810001000.
        const std::string id = "8881000" + std::to_string(1000 + i);
        sendTo(kBob, step.from.c_str(), iq, plainInitiate(id, "<payload-type id='0' name='PCMU'/>", step.from));
        if (step.rings) {
            ++rung;
            EXPECT_EQ(endB.waitLine("incoming " + id), "incoming " + id + " " + step.from);
            EXPECT_EQ(endB.waitLine("result " + iq + " "), "result " + iq + " " + step.from);
        } else {
            EXPECT_EQ(endB.waitLine("error " + iq + " "), "error " + iq + " " + step.from + " resource-constraint");
            EXPECT_FALSE(endB.hasLine("incoming " + id));
        }
    }
    EXPECT_EQ(rung, 9);
    // The queued call turns into a session asynchronously, so the total of ten is polled until
    // nothing is left in the queue.
    EXPECT_TRUE(eventually([&] { return b->CountSessions() == 10 && b->CountQueued() == 0; }));
}

// The bound holds while the call rings: once it is answered or ended, the same account may call again.
TEST_F(VandrelManagerTest, ACallerRingsAgainOnceItsCallNoLongerRings) {
    setFilter([](PairStanza& s) { return s.to == kBob; });
    const std::string payload = "<payload-type id='0' name='PCMU'/>";
    sendTo(kBob, kMallory, "r1", plainInitiate("88830000001", payload));
    ASSERT_FALSE(endB.waitLine("incoming 88830000001").empty());
    // The first call stops ringing because it is ended, the second because it is answered. The
    // resource changes each time but the account does not, so a limit that outlasted the ringing
    // would refuse the next offer.
    ASSERT_EQ(b->Terminate("88830000001"), 1);
    sendTo(kBob, "mallory@example.org/m2", "r2", plainInitiate("88830000002", payload));
    ASSERT_FALSE(endB.waitLine("incoming 88830000002").empty());
    ASSERT_EQ(b->Accept("88830000002", ""), 1);
    sendTo(kBob, "mallory@example.org/m3", "r3", plainInitiate("88830000003", payload));
    EXPECT_FALSE(endB.waitLine("incoming 88830000003").empty());
    EXPECT_FALSE(endB.hasLine("error "));
}

TEST_F(VandrelManagerTest, EndedSessionsLeaveOnlyWhenNobodyHoldsThem) {
    setFilter([](PairStanza& s) { return s.to == kBob; });
    // From two accounts: one account rings once at a time.
    for (const char* id : {"88820000001", "88820000002"}) {
        const std::string from = std::string("caller") + id + "@example.org/m";
        sendTo(kBob, from.c_str(), id, plainInitiate(id, "<payload-type id='0' name='PCMU'/>", from));
        ASSERT_FALSE(endB.waitLine(std::string("incoming ") + id).empty());
    }
    std::shared_ptr<VandrelSession> held = b->FindSession("88820000001");
    ASSERT_EQ(b->Terminate("88820000001"), 1);
    ASSERT_EQ(b->Terminate("88820000002"), 1);
    // The count drops to 1 and not to 0 because held still refers to the first session.
    ASSERT_TRUE(eventually([&] { return b->CountSessions() == 1; }));
    EXPECT_NE(b->FindSession("88820000001"), nullptr) << "the held session stays in the table";
    EXPECT_EQ(b->FindSession("88820000002"), nullptr);
    // Letting go of the last outside reference does not promise immediate removal, so the count is
    // polled.
    held.reset();
    EXPECT_TRUE(eventually([&] { return b->CountSessions() == 0; }));
}

TEST_F(VandrelManagerTest, DestroyingTheManagerEndsLiveCallsSilently) {
    std::string id;
    ASSERT_FALSE(callBob(&id).empty());
    drop(b);
    // The manager is gone but endB remains, so its log can still be read. Neither the application
    // nor the peer may have been told of the end.
    EXPECT_FALSE(endB.hasLine("released "));
    for (const std::string& sent : endB.sets()) {
        EXPECT_EQ(sent.find("terminate"), std::string::npos) << sent;
    }
}

TEST_F(VandrelManagerTest, PayloadTable) {
    // Names match whatever their letter case, as h264 and pcma show. opus and PCM get id 0 and
    // 64000, the same as PCMU, and H263 shares 98 with speex, so an id alone does not identify a
    // codec.
    struct Row {
        const char* name;
        int id;
        int bitrate;
    } rows[] = {{"H263", 98, 64000},  {"h264", 97, 64000}, {"GSM", 3, 13300},  {"ILBC", 102, 13300},
                {"speex", 98, 8000},  {"PCMU", 0, 64000},  {"pcma", 8, 64000}, {"PCMX", 99, 160000},
                {"PCMY", 89, 160000}, {"opus", 0, 64000},  {"PCM", 0, 64000}};
    for (const Row& r : rows) {
        EXPECT_EQ(VandrelManager::PayloadId(r.name), r.id) << r.name;
        EXPECT_EQ(VandrelManager::PayloadBitrate(r.name), r.bitrate) << r.name;
    }
}

TEST_F(VandrelManagerTest, TheWraperKeepsNonAsciiJidsWholeAndRoutesByStringIds) {
    PairEnd end("bob@example.org/w", [](PairStanza) {});
    quorvalen::VandrelManagerWraper wraper(contextB, &end);
    const quorvalen::String from = quorvalen::String::fromUtf8("j\xC3\xB8rn@example.org/r");
    wraper.OnSession(quorvalen::String::fromUtf8(plainInitiate(
                         "88830000001", "<payload-type id='0' name='PCMU'/>", "j\xC3\xB8rn@example.org/r")),
                     "w1", from, "bob@example.org/w");
    EXPECT_EQ(end.waitLine("incoming "), "incoming 88830000001 j\xC3\xB8rn@example.org/r");
    EXPECT_EQ(end.waitLine("result "), "result w1 j\xC3\xB8rn@example.org/r");
    auto s = wraper.FindSession(quorvalen::String("88830000001"));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->Initiator().c_str(), "j\xC3\xB8rn@example.org/r");

    EXPECT_TRUE(wraper.MuteMicrophone(quorvalen::String("88830000001"), true));
    EXPECT_FALSE(wraper.MuteSpeaker(quorvalen::String("88830000009"), true));
    EXPECT_EQ(wraper.Accept(quorvalen::String("88830000001"), quorvalen::String("PCMU")), 1);
    // The new variable hides the fixture's member from its own initialiser onwards, so this-> is
    // needed to reach the member.
    const auto media = this->media.shared.log();
    EXPECT_NE(std::find(media.begin(), media.end(), "mic 1"), media.end());
    EXPECT_EQ(wraper.Terminate(quorvalen::String("88830000001")), 1);
    EXPECT_EQ(end.waitLine("released "), "released 88830000001 0 0");

    // While s is held the ended session would stay in the table and the count could not reach 0.
    s.reset();
    ASSERT_TRUE(eventually([&] { return wraper.CountSessions() == 0; }));
    EXPECT_TRUE(wraper.Call_S60(from, quorvalen::String("")));
    // Only the ASCII letters differ in case. The refusal also crosses call kinds: a voice call to
    // the peer blocks a video call to it.
    EXPECT_FALSE(wraper.VCall_S60(quorvalen::String::fromUtf8("J\xC3\xB8RN@example.org/r"),
                                  quorvalen::String(""), quorvalen::String("H263")))
        << "already queued or made for that peer";
}
