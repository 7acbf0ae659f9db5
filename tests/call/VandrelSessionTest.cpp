/*
 * Drives call sessions with a clock moved by hand and checks the stanzas, release reasons and
 * media calls they leave behind. A session works on a thread of its own, so the tests move the
 * clock, let that thread catch up with settle() or a wait, and only then look at the recorded
 * results. Limits are probed one millisecond before and exactly at their end. Fields of
 * candidates, payloads and links are shared with the session, so the tests take its mutex when
 * they fill them in.
 */
#include "SessionFixture.h"

#include "call/VandrelCandidate.h"
#include "call/VandrelReleaseReason.h"
#include "platform/devices/NullAudioDeviceFactory.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using VandrelSessionTest = SessionFixture;

// Only the attribute, so it matches the plain and the prefixed form of the stanza alike.
const char kTerminate[] = "type='terminate'";

}  // namespace

// A minute unless the engine was given another limit (as the tests that sit through it do), both ways.
TEST_F(VandrelSessionTest, UnansweredCallsEndAfterSixtySecondsOrTheLimitSet) {
    // The limit is set in microseconds while the clock moves in milliseconds: 4000000 is 4000 ms.
    // The default rows have to come first, because a limit once set stays on the context for the
    // rows after it.
    struct Case {
        int state;
        int reason;
        uint64_t limitSet;  ///< 0: the default
        int limitMs;
    } cases[] = {{VandrelSession::kStateOutgoing, EndedByRemoteNoAnswer, 0, 60000},
                 {VandrelSession::kStateIncoming, EndedByLocalNoAnswer, 0, 60000},
                 {VandrelSession::kStateOutgoing, EndedByRemoteNoAnswer, 4000000, 4000},
                 {VandrelSession::kStateIncoming, EndedByLocalNoAnswer, 4000000, 4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.limitMs));
        if (c.limitSet != 0) {
            context.SetRingLimit(c.limitSet);
        }
        callback.clear();
        make(c.state);
        clock.advanceMs(c.limitMs - 1);
        // Gives the session thread its chance to act at 59999 ms (or 3999 ms); without it the
        // empty list below could just mean that the thread had not looked yet.
        settle();
        EXPECT_TRUE(callback.released().empty());
        clock.advanceMs(1);
        ASSERT_TRUE(waitReleased());
        // The reason tells which side failed to answer: the remote one for an outgoing call, the
        // local one for an incoming call.
        EXPECT_EQ(callback.released()[0].reason, c.reason);
        // The duration stays 0 because the call was never established, however long it rang.
        EXPECT_EQ(callback.released()[0].duration, 0);
        EXPECT_TRUE(has(callback.sent().back(), kTerminate));
        EXPECT_EQ(session->State(), VandrelSession::kStateEnded);
    }
}

TEST_F(VandrelSessionTest, AcceptedCallWithoutAnswersEndsThirtySecondsAfterTheLastOneOrTheLimitSet) {
    struct Case {
        uint64_t limitSet;  ///< 0: the default
        int limitMs;
    } cases[] = {{0, 30000}, {3000000, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limitMs);
        if (c.limitSet != 0) {
            context.SetSilenceLimit(c.limitSet);
        }
        callback.clear();
        make(VandrelSession::kStateIncoming);
        ASSERT_EQ(session->Accept(""), 1);
        // The gap between the accept and the first answer keeps the two possible starting points
        // apart: in the first row the call ends 50 s after Accept(), yet the limit and the
        // reported duration are both 30 s.
        clock.advanceMs(20000);
        session->MarkRtpReceived();
        ASSERT_TRUE(session->Established());
        clock.advanceMs(c.limitMs - 1);
        settle();
        EXPECT_TRUE(callback.released().empty());
        clock.advanceMs(1);
        ASSERT_TRUE(waitReleased());
        EXPECT_EQ(callback.released()[0].reason, EndedByTransportFail);
        // The duration is in whole seconds: 30000 ms gives 30 and 3000 ms gives 3.
        EXPECT_EQ(callback.released()[0].duration, c.limitMs / 1000);  // counted from the establishment
    }
}

// The receive thread stamps an answer the moment it comes, also just after the session thread read the time
// for its silence check: an answer newer than that time is no silence, and the call goes on.
TEST_F(VandrelSessionTest, AnAnswerStampedJustAfterTheSilenceCheckReadTheTimeKeepsTheCall) {
    make(VandrelSession::kStateIncoming);
    ASSERT_EQ(session->Accept(""), 1);
    session->MarkRtpReceived();
    ASSERT_TRUE(session->Established());
    // Nothing else reads the clock now: the next read is the session thread's pass.
    clock.afterNextRead(1, [this] { session->MarkRtpReceived(); });
    settle();
    // The message is only evaluated when the check fails, so indexing the list does no harm while
    // it is empty.
    ASSERT_TRUE(callback.released().empty()) << "ended with reason " << callback.released()[0].reason;
    EXPECT_EQ(session->State(), VandrelSession::kStateIncomingEstablished);
}

TEST_F(VandrelSessionTest, DeviceErrorsEndTheCall) {
    // Each row points at the flag it will raise. The flags are atomic because the test sets them
    // while the session thread runs.
    struct Case {
        std::atomic<bool>* flag;
        int reason;
    } cases[] = {{&media.shared.playFailed, EndedByPlayAudioError},
                 {&media.shared.recordFailed, EndedByRecordAudioError}};
    for (const Case& c : cases) {
        callback.clear();
        // Both flags are cleared before the next session is made; one left over from the previous
        // row would end the new call with the wrong reason.
        media.shared.playFailed = false;
        media.shared.recordFailed = false;
        make(VandrelSession::kStateIncoming);
        ASSERT_EQ(session->Accept(""), 1);
        // Lets the accepted call run a pass without errors first, so that the release can only
        // come from the flag raised next.
        settle();
        *c.flag = true;
        ASSERT_TRUE(waitReleased());
        EXPECT_EQ(callback.released()[0].reason, c.reason);
        EXPECT_TRUE(has(callback.sent().back(), kTerminate));
    }
}

// The candidate list grows in steps counted from the accept: the local address before it, the STUN
// address 1000 ms after it and the relay address 4000 ms after it. Each later announcement repeats
// the earlier addresses or adds to them in a new stanza.
TEST_F(VandrelSessionTest, AudioCandidatesGrowWithStunAndRelayAfterAcceptance) {
    make(VandrelSession::kStateIncoming);
    ASSERT_TRUE(callback.waitUntil([this] { return !callback.stanzas.empty(); }));
    // Gathering has to be over before the test puts its own addresses into the candidate, or the
    // two would write the same fields.
    waitGathered();
    std::vector<std::string> sent = candidates();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(has(sent[0], "type='local' network='0' generation='0' address='127.0.0.2' port='"));
    EXPECT_FALSE(has(sent[0], "type='stun'"));
    {
        std::lock_guard<ZMutex> lock(session->Mutex());
        session->MyCandidate()->stun_address = "198.51.100.7";
        session->MyCandidate()->stun_port = "4000";
        session->MyCandidate()->relay_address = "203.0.113.9";
        session->MyCandidate()->relay_port = "5000";
    }
    // Keeps the next announcement clear of the 1.5 s within which a repeat is dropped: it comes
    // 2000 + 1000 ms after the first one. Without this step it would come after 1000 ms and be
    // lost.
    clock.advanceMs(2000);
    ASSERT_EQ(session->Accept(""), 1);
    clock.advanceMs(999);
    settle();
    EXPECT_EQ(candidates().size(), 1u);
    clock.advanceMs(1);
    // Three stanzas by now: the first candidates, the accept and the second candidates. The relay
    // step below makes it four.
    ASSERT_TRUE(callback.waitUntil([this] { return callback.stanzas.size() >= 3; }));
    sent = candidates();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(has(sent[1], "type='local'"));
    EXPECT_TRUE(has(sent[1], "type='stun' network='0' generation='0' address='198.51.100.7' port='4000'"));
    // The relay address has been known since before the accept, so its absence shows that the time
    // holds it back and not a missing value.
    EXPECT_FALSE(has(sent[1], "type='relay'"));
    clock.advanceMs(3000);
    ASSERT_TRUE(callback.waitUntil([this] { return callback.stanzas.size() >= 4; }));
    sent = candidates();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(has(sent[2], "type='relay' network='0' generation='0' address='203.0.113.9' port='5000'"));
    // The own user name goes out whole: 4 letters and 12 hex digits.
    const std::string username = session->MyCandidate()->c_username.c_str();
    EXPECT_EQ(username.size(), 16u);
    EXPECT_TRUE(has(sent[2], "username='" + username + "'"));
}

TEST_F(VandrelSessionTest, AnnouncementWithinOneAndAHalfSecondsOfTheLastIsDropped) {
    make(VandrelSession::kStateIncoming);
    waitGathered();
    ASSERT_EQ(candidates().size(), 1u);
    // The accept at 400 ms puts the STUN step at 1400 ms, just inside the 1500 ms after the first
    // announcement.
    clock.advanceMs(400);
    ASSERT_EQ(session->Accept(""), 1);
    clock.advanceMs(1000);  // the STUN time, 1.4 s after the first announcement
    settle();
    EXPECT_EQ(candidates().size(), 1u);
    clock.advanceMs(3000);  // the relay time
    ASSERT_TRUE(callback.waitUntil([this] { return callback.stanzas.size() >= 3; }));
    // Leaves room for a late extra stanza to show up. The count of 2 then proves that the dropped
    // announcement is not made up for later: only the first one and the one at the relay time went
    // out.
    settle();
    EXPECT_EQ(candidates().size(), 2u);
}

TEST_F(VandrelSessionTest, VideoCandidatesMoveLocalToStunToRelayWithTheAudioSocket) {
    make(VandrelSession::kStateIncoming, true);
    waitGathered();
    // Gives both candidates the same addresses but different ports, so that a mix-up of the audio
    // and the video socket shows in the port checks at the end.
    for (VandrelMYCandidate* own : {session->MyCandidate(), session->MyVideoCandidate()}) {
        std::lock_guard<ZMutex> lock(session->Mutex());
        own->stun_address = "198.51.100.7";
        own->stun_port = own == session->MyCandidate() ? "4000" : "4002";
        own->relay_address = "203.0.113.9";
        own->relay_port = own == session->MyCandidate() ? "5000" : "5002";
    }
    // Before acceptance both announce the local address of their own socket.
    std::vector<std::string> sent = candidates();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_TRUE(has(sent[0], "name='rtp'"));
    EXPECT_TRUE(has(sent[0], "type='local' network='0' generation='0' address='127.0.0.2' port='"));
    EXPECT_FALSE(has(sent[0], "address='' port=''"));
    clock.advanceMs(4000);
    ASSERT_EQ(session->VAccept("", ""), 1);
    clock.advanceMs(1500);
    // Name and type must occur in the same stanza; a relay address announced for audio alone does
    // not end the wait.
    ASSERT_TRUE(callback.waitUntil([this] {
        return std::count_if(callback.stanzas.begin(), callback.stanzas.end(), [](const std::string& s) {
                   return s.find("name='video_rtp'") != std::string::npos &&
                          s.find("type='relay'") != std::string::npos;
               }) > 0;
    }));
    // Taken only after the wait, as holding it earlier could keep the session thread from making
    // the moves waited for. It is then kept to the end of the test so that the checks read one
    // consistent state.
    std::lock_guard<ZMutex> lock(session->Mutex());
    // Both moves in the first accepted pass, each raising the generation.
    EXPECT_EQ(session->MyVideoCandidate()->c_generation, 2);
    // The c_ fields hold what is announced at present, and now equal the relay fields filled in
    // above.
    EXPECT_STREQ(session->MyVideoCandidate()->c_address.c_str(), "203.0.113.9");
    EXPECT_STREQ(session->MyVideoCandidate()->c_port.c_str(), "5002");
    EXPECT_STREQ(session->MyCandidate()->c_port.c_str(), "5000");
    EXPECT_STREQ(session->MyCandidate()->c_type.c_str(), "relay");
}

TEST_F(VandrelSessionTest, SecondTerminateSendsAndReportsNothing) {
    make(VandrelSession::kStateOutgoing);
    EXPECT_EQ(session->Terminate(EndedByLocalUser, false), 1);
    // The first call wins: a later one returns 0 and cannot replace the reason, whether its last
    // argument is false or true.
    EXPECT_EQ(session->Terminate(EndedByTransportFail, false), 0);
    EXPECT_EQ(session->Terminate(EndedByRemoteUser, true), 0);
    settle();
    ASSERT_EQ(callback.released().size(), 1u);
    EXPECT_EQ(callback.released()[0].reason, EndedByLocalUser);
    std::vector<std::string> sent = callback.sent();
    EXPECT_EQ(
        std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return has(s, kTerminate); }), 1);
    EXPECT_EQ(sent.back(),
              "<session type='terminate' id='88800001234' xmlns='http://www.google.com/session' "
              "initiator='me@example.org/res'/>");
}

TEST_F(VandrelSessionTest, AcceptWorksOnceAndOnlyOnIncomingCalls) {
    make(VandrelSession::kStateOutgoing);
    // An outgoing call is for the peer to accept, so the attempt returns 0.
    EXPECT_EQ(session->Accept("PCMU"), 0);
    make(VandrelSession::kStateIncoming);
    offer("0", "PCMU", "64000");
    offer("98", "speex", "8000");
    // PCMY is not offered: the accept names what the choice picked, with the peer's id.
    ASSERT_EQ(session->Accept("PCMY"), 1);
    EXPECT_EQ(session->Accept("PCMY"), 0);
    EXPECT_EQ(session->VAccept("PCMY", ""), 0);
    // Accepted but not yet established: no answer has arrived on the media path, and that is what
    // moves the state on.
    EXPECT_EQ(session->State(), VandrelSession::kStateAcceptedHere);
    std::vector<std::string> sent = callback.sent();
    // Picks out the accepts, since the list holds other stanzas too, such as candidates. Exactly
    // one may be there after one accepted and two refused calls.
    std::vector<std::string> accepts;
    std::copy_if(sent.begin(), sent.end(), std::back_inserter(accepts),
                 [](const std::string& s) { return has(s, "type='accept'"); });
    ASSERT_EQ(accepts.size(), 1u);
    EXPECT_TRUE(has(accepts[0], "<payload-type id='98' name='speex' clockrate='8000' bitrate='8000' />"));
    std::vector<std::string> calls = media.shared.log();
    // The media get the same codec and id as the accept names, and they are started only once
    // although acceptance was tried three times.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "audio speex 98"), 1);
    EXPECT_EQ(callback.accepted, 1);
}

TEST_F(VandrelSessionTest, FailedMediaStartEndsTheCallWithATerminate) {
    // Has to be set ahead of Accept(), because that call starts the media itself and returns 0
    // when this fails.
    media.shared.failAudio = true;
    make(VandrelSession::kStateIncoming);
    EXPECT_EQ(session->Accept("PCMU"), 0);
    ASSERT_TRUE(waitReleased());
    EXPECT_EQ(callback.released()[0].reason, EndedByCannotStartRTP);
    std::vector<std::string> sent = callback.sent();
    EXPECT_TRUE(has(sent.back(), kTerminate));
    // The media start comes before the accept is sent. In the other order the peer would hear of
    // an accepted call that ends at once.
    EXPECT_TRUE(
        std::none_of(sent.begin(), sent.end(), [](const std::string& s) { return has(s, "type='accept'"); }));
}

TEST_F(VandrelSessionTest, MuteBeforeMediaIsAppliedWhenItStarts) {
    make(VandrelSession::kStateIncoming);
    session->MuteMicrophone(true);
    session->MuteSpeaker(true);
    session->MuteSpeaker(false);
    // Before the accept the mute calls only change what the session remembers; the media have seen
    // nothing but the key. Of the two speaker calls the last one counts, which is why "speaker 0"
    // appears below.
    EXPECT_EQ(media.shared.log(), std::vector<std::string>{"key 81"});
    ASSERT_EQ(session->Accept("PCMU"), 1);
    // The order is part of the check: the microphone is muted before the audio starts, so no sound
    // gets out in between, while the speaker setting follows the start.
    EXPECT_EQ(media.shared.log(), (std::vector<std::string>{"key 81", "mic 1", "audio PCMU 0", "speaker 0"}));
    // With the media running, the change goes straight through to them.
    session->MuteMicrophone(false);
    EXPECT_EQ(media.shared.log().back(), "mic 0");
}

TEST_F(VandrelSessionTest, VideoSessionWithoutVideoSocketEndsWithoutStanza) {
    // An address this machine does not have: no socket can bind to it.
    context.SetBindAddress("192.0.2.1");
    make(VandrelSession::kStateOutgoing, true);
    ASSERT_TRUE(waitReleased());
    EXPECT_EQ(callback.released()[0].reason, EndedByInitFailed);
    // A video session can thus be without a video candidate, and code that asks for it has to
    // allow for null.
    EXPECT_EQ(session->MyVideoCandidate(), nullptr);
    // Gives the session thread time to send something before the list is checked for being empty;
    // the peer has not heard of this call, so no terminate is due either.
    settle();
    EXPECT_TRUE(callback.sent().empty());
    EXPECT_EQ(session->State(), VandrelSession::kStateEnded);
}

TEST_F(VandrelSessionTest, SilentServersDelayNeitherConstructionNorTheLocalAnnouncement) {
    // Bound but never read: requests to them go unanswered.
    int silent[2];
    ZString ports[2];
    for (int i = 0; i < 2; ++i) {
        silent[i] = socket(AF_INET, SOCK_DGRAM, 0);
        // The port stays 0, which lets the system pick a free one. getsockname() then reads it
        // back, in network byte order, for the server settings.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(silent[i], reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        getsockname(silent[i], reinterpret_cast<sockaddr*>(&address), &length);
        ports[i].Format("%d", ntohs(address.sin_port));
    }
    connection.SetSTUNServer("127.0.0.1", ports[0]);
    connection.SetSTUNServer2("127.0.0.1", ports[1]);
    connection.SetTURNServer("127.0.0.1", ports[0]);
    connection.SetTURNServer2("127.0.0.1", ports[1]);
    // Measured with the real clock and not the one moved by hand, since waiting for a server would
    // cost real time.
    const auto before = std::chrono::steady_clock::now();
    make(VandrelSession::kStateIncoming);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    ASSERT_TRUE(
        callback.waitUntil([this] { return !callback.stanzas.empty(); }, std::chrono::milliseconds(1000)));
    EXPECT_TRUE(has(callback.sent()[0], "type='local'"));
    // Shows that the servers are still being waited for, so the announcement above did not come
    // from a gathering that had already finished.
    EXPECT_FALSE(session->GatheringDone());
    EXPECT_EQ(session->Accept(""), 1);  // the call goes on with its local candidate
    EXPECT_TRUE(callback.released().empty());
    // The session goes first, while the sockets are still bound, so gathering does not outlive the
    // servers it talks to.
    session.reset();  // ends gathering at its next step
    for (int fd : silent) {
        close(fd);
    }
}

// The peer offers speex as 97 and H264 as 99, while the caller asks for H263, which is not on
// offer. The accept falls back to H264 and uses the peer's ids for both payloads.
TEST_F(VandrelSessionTest, VideoAcceptNamesTheChosenPayloadsWithThePeersIds) {
    make(VandrelSession::kStateIncoming, true);
    offer("97", "speex", "8000");
    {
        ZString id("99");
        ZString name("H264");
        ZString size("176");
        std::lock_guard<ZMutex> lock(session->Mutex());
        // The three sizes offered are all 176, yet the accept expected below says 176 by 144 at 15
        // frames: these values are not taken over from the offer.
        session->Payloads().AddVideoPayload(
            std::make_unique<VandrelVideoPayload>(&id, &name, &size, &size, &size));
    }
    ASSERT_EQ(session->VAccept("", "H263"), 1);
    EXPECT_EQ(session->VideoCodec(), 1);
    const std::vector<std::string> sent = callback.sent();
    auto accept =
        std::find_if(sent.begin(), sent.end(), [](const std::string& s) { return has(s, "type='accept'"); });
    ASSERT_NE(accept, sent.end());
    // Matched as one piece, so the video payload must stand directly before the audio one.
    EXPECT_TRUE(has(*accept,
                    "<vid:payload-type id='99' name='H264' width='176' height='144' framerate='15'/>"
                    "<pho:payload-type id='97' name='speex' bitrate='8000' clockrate='8000'"))
        << *accept;
    // The media start the other way round from the stanza: audio first, then video.
    EXPECT_EQ(media.shared.log(), (std::vector<std::string>{"key 81", "audio speex 97", "video"}));
}

TEST_F(VandrelSessionTest, ModesAreCopiedWhenMadeAndAtAcceptAndOnlyLoweredByThePeer) {
    context.SetCallOptions({1, 1, 0});
    make(VandrelSession::kStateIncoming);
    context.SetCallOptions({2, 0, 1});
    // Still the values from the time the session was made: the change to the context one line
    // earlier does not reach a session before its accept.
    VandrelCallOptions options = session->Options();
    EXPECT_EQ(
        std::vector<int>({options.StunScramblingMode, options.MediaEncryptionMode, options.SilenceMode}),
        std::vector<int>({1, 1, 0}));
    ASSERT_EQ(session->Accept(""), 1);
    // Works per mode as the smaller of both values. Accept() had copied {2, 0, 1}, so {1, 2, 2}
    // gives {1, 0, 1}: the first mode drops from 2 to 1, and the other two stay although the peer
    // names higher ones. With the older copy {1, 1, 0} the result would have been {1, 1, 0}.
    session->LowerOptions({1, 2, 2});
    options = session->Options();
    EXPECT_EQ(
        std::vector<int>({options.StunScramblingMode, options.MediaEncryptionMode, options.SilenceMode}),
        std::vector<int>({1, 0, 1}));
}

// Two engines in one process keep apart: each binds and announces its own address, and only an engine
// bound to loopback sends to loopback peers.
TEST_F(VandrelSessionTest, TwoEnginesAnnounceTheirOwnAddresses) {
    // The second engine shares the connection and the clock but has its own address. The context
    // and the callback are declared before the session that uses them, so they are destroyed after
    // it.
    VandrelContext other(&connection);
    other.SetClock(&clock);
    other.SetBindAddress("127.0.0.3");
    other.SetAddressSource([] { return std::vector<std::string>{"127.0.0.3"}; });
    RecordingCallback otherCallback;
    make(VandrelSession::kStateIncoming);
    auto otherSession = VandrelSession::Make(other, &otherCallback, "me@x/r", "bob@x/r", "s2", false);
    // Make() leaves the session in its new state, in which it announces nothing; the wait for the
    // other callback would run out without this line.
    otherSession->SetState(VandrelSession::kStateIncoming);
    ASSERT_TRUE(callback.waitUntil([this] { return !callback.stanzas.empty(); }));
    ASSERT_TRUE(otherCallback.waitUntil([&] { return !otherCallback.stanzas.empty(); }));
    const std::string own = callback.sent()[0];
    const std::string theirs = otherCallback.sent()[0];
    // The port is compared as well as the address, so an engine that announced the socket of the
    // other one would fail here.
    EXPECT_TRUE(
        has(own, "address='127.0.0.2' port='" + std::string(session->MyCandidate()->local_port.c_str())))
        << own;
    EXPECT_TRUE(has(
        theirs, "address='127.0.0.3' port='" + std::string(otherSession->MyCandidate()->local_port.c_str())))
        << theirs;
    EXPECT_TRUE(other.AllowLoopbackPeers());
    EXPECT_FALSE(VandrelContext(&connection).AllowLoopbackPeers());  // bound to 0.0.0.0
}

TEST_F(VandrelSessionTest, MediaIsMadeWithTheEnginesDeviceFactory) {
    NullAudioDeviceFactory devices;
    context.SetDeviceFactory(&devices);
    make(VandrelSession::kStateIncoming);
    EXPECT_EQ(media.devices.load(), &devices);
    // The factory is a local of this test and dies before the fixture does. The session, whose
    // media were made with it, has to go first, and then the context must forget the pointer.
    session.reset();
    context.SetDeviceFactory(nullptr);
}

// A session announces nothing until its maker has told the peer of the call (the state leaves "new"):
// candidates ahead of the initiate would be refused by the peer and lost.
TEST_F(VandrelSessionTest, NothingIsAnnouncedBeforeTheCallIsKnown) {
    // Made directly and not through make(), which takes a state and would move the session out of
    // "new".
    session = VandrelSession::Make(context, &callback, "me@example.org/res", "bob@example.org/desk", "88800000042",
                                   false);
    settle();
    // Well past the 1000 ms and 4000 ms at which an accepted call announces its further addresses,
    // so no timed step gets around the rule either.
    clock.advanceMs(5000);
    settle();
    EXPECT_TRUE(callback.sent().empty());
    session->SetState(VandrelSession::kStateOutgoing);
    EXPECT_TRUE(callback.waitUntil([this] { return !callback.stanzas.empty(); }));
}

// Fills a call with what a peer leaves behind (payloads, a candidate, the link's choice, an RTCP
// address), lets it time out and rewinds it. After that it must behave like a fresh outgoing call,
// including its time limit, its media and a second rewind.
TEST_F(VandrelSessionTest, RewindTakesAnEndedCallBackToItsInitiateWithNothingOfThePeer) {
    make(VandrelSession::kStateOutgoing);
    offer("0", "PCMU", "64000");
    {
        std::lock_guard<ZMutex> lock(session->Mutex());
        auto candidate = std::make_unique<VandrelCandidate>(
            ZString("udp"), ZString("1"), ZString("PEER0123456789AB"), ZString("PASS"), ZString("local"),
            ZString("0"), ZString("0"), ZString("127.0.0.3"), ZString("5000"), clock.Now());
        // The link keeps a bare pointer while the list takes ownership, so the pointer is read
        // before the move. Rewind() has to clear both: emptying only the list would leave the link
        // pointing at a destroyed candidate.
        session->AudioLink().current_candidate = candidate.get();
        ASSERT_EQ(session->Candidates().AddCandidate(std::move(candidate)), 1);
        session->SetPeerRtcp("127.0.0.3", "5001", "PEERRTCP");
    }
    ASSERT_EQ(session->StartMediaStreams(), 1);
    // Ended by its own thread, unanswered.
    clock.advanceMs(60000);
    ASSERT_TRUE(waitReleased());

    session->Rewind();
    EXPECT_EQ(session->State(), VandrelSession::kStateOutgoing);
    // The start time is set anew. With the old one the limit would already have passed and the
    // call would end again at once.
    EXPECT_EQ(session->StartTime(), clock.Now());
    {
        std::lock_guard<ZMutex> lock(session->Mutex());
        EXPECT_EQ(session->Candidates().CountCandidates(), 0);
        EXPECT_EQ(session->Payloads().CountPayloads(), 0);
        EXPECT_EQ(session->AudioLink().current_candidate, nullptr);
        EXPECT_EQ(session->PeerRtcpAddress().length, 0);
    }
    // New media, started again by the peer's next accept.
    EXPECT_EQ(media.shared.made.load(), 2);
    // Offered again because the rewind emptied the payload list.
    offer("0", "PCMU", "64000");
    ASSERT_TRUE(session->PeerAccepted());
    ASSERT_EQ(session->StartMediaStreams(), 1);
    std::vector<std::string> calls = media.shared.log();
    // One start on the media from before the rewind and one on those made by it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "audio PCMU 0"), 2);

    // The call lives again: its thread ends it once more, a whole limit after the rewind.
    session->Rewind();
    EXPECT_EQ(session->State(), VandrelSession::kStateOutgoing);
    EXPECT_EQ(session->AcceptTime(), 0u);
    // Drops the release from the first time-out, so that waitReleased() and the first entry below
    // can only refer to the new one.
    callback.clear();
    clock.advanceMs(59999);
    settle();
    EXPECT_TRUE(callback.released().empty());
    clock.advanceMs(1);
    ASSERT_TRUE(waitReleased());
    EXPECT_EQ(callback.released()[0].reason, EndedByRemoteNoAnswer);
}
