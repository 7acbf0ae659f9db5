// The calls concern against a scripted engine, fake chat windows, sounds and toasts.
#include "ChatFakes.h"
#include "ConnectionFakes.h"

#include "app/CallQueue.h"
#include "app/Calls.h"
#include "base/TimeFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>

using namespace quorvalen;

namespace {

/// The call engine as a script: records every operation, knows the sessions the test says it has, and
/// refuses calls when told to.
class ScriptedEngine : public NullCallManager {
public:
    bool call(const String& peer, const String& codec) override {
        // The operation is noted before the refusal is decided, so a refused call shows in the
        // list too. The same holds for video calls.
        ops.push_back("call " + peer.toUtf8() + " " + codec.toUtf8() + " " + modes());
        return !refuse;
    }
    bool videoCall(const String& peer, const String& audio, const String& video) override {
        ops.push_back("vcall " + peer.toUtf8() + " " + audio.toUtf8() + " " + video.toUtf8() + " " + modes());
        return !refuse;
    }
    int accept(const String& id, const String& codec) override {
        ops.push_back("accept " + id.toUtf8() + " " + codec.toUtf8() + " " + modes());
        // Like the other session operations here, this succeeds only for an id the test has put
        // into the sessions set, yet it is noted either way. A test that forgets to insert the id
        // gets a 0 from an operation that still appears in ops.
        return sessions.count(id) != 0 ? 1 : 0;
    }
    int videoAccept(const String& id, const String& audio, const String& video) override {
        ops.push_back("vaccept " + id.toUtf8() + " " + audio.toUtf8() + " " + video.toUtf8());
        return sessions.count(id) != 0 ? 1 : 0;
    }
    int terminate(const String& id) override {
        ops.push_back("terminate " + id.toUtf8());
        if (onTerminate) {
            // Runs before terminate returns and on the same thread, so a test can hand over a
            // terminate stanza in the middle of endAllCalls.
            onTerminate(id);
        }
        return sessions.count(id) != 0 ? 1 : 0;
    }
    bool muteMicrophone(const String& id, bool mute) override {
        ops.push_back("mic " + id.toUtf8() + (mute ? " off" : " on"));
        return sessions.count(id) != 0;
    }
    bool muteSpeaker(const String& id, bool mute) override {
        ops.push_back("speaker " + id.toUtf8() + (mute ? " off" : " on"));
        return sessions.count(id) != 0;
    }
    bool levels(const String& id, int& input, int& output) override {
        if (sessions.count(id) == 0) {
            // An unknown session leaves both outputs as they were, which lets a test see that the
            // caller's values stay untouched.
            return false;
        }
        // Levels are percentages here; Calls turns them into sample values.
        input = 15;
        output = 100;
        return true;
    }
    std::string modes() const {
        // Options are read as the operation arrives, so the digits show what Calls had set by
        // then. They stand for scrambling, media encryption and silence in that order: 220 means
        // modes 2, 2 and 0.
        const VandrelCallOptions o = callOptions();
        return std::to_string(o.StunScramblingMode) + std::to_string(o.MediaEncryptionMode) +
               std::to_string(o.SilenceMode);
    }

    std::vector<std::string> ops;
    std::set<String> sessions;
    bool refuse = false;
    /// What the engine does on the caller's thread as it hangs up (the real one hands its terminate over).
    std::function<void(const String& id)> onTerminate;
};

class RecordingConnection : public FakeConnection {
public:
    bool sendRaw(const String& text) override {
        sent.push_back(text.toUtf8());
        return true;
    }
    bool allowAndRequestSubscription(const String& jid) override {
        // Subscriptions go into the same list as raw stanzas, so an empty list proves that neither
        // was sent.
        sent.push_back("allow " + jid.toUtf8());
        return true;
    }
};

class CallsHostFake : public CallsHost {
public:
    RosterElement* findCallContact(const String& jid) override {
        const int slash = jid.indexOf(String(u"/"));
        const auto found = contacts.find(slash < 0 ? jid.toLowerCase() : jid.substring(0, slash).toLowerCase());
        return found != contacts.end() ? found->second.get() : nullptr;
    }
    RosterElement* findOrCreateCallContact(const String& jid) override {
        if (RosterElement* known = findCallContact(jid)) {
            return known;
        }
        const int slash = jid.indexOf(String(u"/"));
        RosterElement* made = add(slash < 0 ? jid : jid.substring(0, slash));
        made->notInRoster = true;
        // The helper add() makes a contact that takes voice and video. Both are switched off again
        // for a contact made on demand, so when a test later finds voice on, it was Calls that set
        // it.
        made->voice = false;
        made->video = false;
        made->fullJid = jid;
        return made;
    }
    void refreshCallContact(RosterElement* contact) override { refreshes.push_back(contact->jid.toUtf8()); }
    ChatWindowView* callChatView(RosterElement* contact) override {
        auto& view = views[contact->jid.toUtf8()];
        if (view == nullptr) {
            // The contacts map already holds this contact in a container of its own, so the
            // window's container is given a further reference. A newly made contact goes into its
            // first container without this step.
            contact->addRef();
            view = std::make_unique<FakeChatWindow>(RosterElementContainer(contact), stacks);
        }
        return view.get();
    }
    void showCallChatView(RosterElement* contact, bool activate) override {
        shown.push_back(contact->jid.toUtf8() + (activate ? " activated" : ""));
    }
    void appendCallLine(ChatWindowView& view, const String& text, std::uint32_t colour) override {
        // The colour is reduced to a mark at the end of the text, so one string comparison checks
        // wording and colour together.
        lines[view.contact()->jid.toUtf8()].push_back(text.toUtf8() + (colour == Calls::kRed ? " [red]" : ""));
    }
    void setCallChatFlashing(ChatBlinkTarget* view, bool flash) override { view->setFlashing(flash); }
    // The connection and its readiness are answered apart: a test can set ready to false while the
    // connection object is still there, as after a lost link.
    XmppConnectionPort* callConnection() const override { return connection; }
    bool callConnectionReady() const override { return ready; }

    /// A contact of the roster whose resource takes voice and video.
    RosterElement* add(const String& bareJid) {
        auto* contact = new RosterElement;
        contact->jid = bareJid;
        contact->name = bareJid;
        contact->fullJid = bareJid + u"/quorvalen";
        contact->voice = true;
        contact->video = true;
        // The key is stored as given while lookups lower-case theirs, so jids passed in here must
        // be in lower case to be found again.
        contacts[bareJid] = RosterElementContainer(contact);
        return contact;
    }
    std::string lastLine(const std::string& jid) {
        const auto& list = lines[jid];
        return list.empty() ? std::string() : list.back();
    }
    // The null test comes first because asking for a jid without a window creates an empty entry
    // in the map; such a contact counts as not flashing.
    bool flashing(const std::string& jid) { return views[jid] != nullptr && views[jid]->isFlashing(); }

    std::map<String, RosterElementContainer> contacts;
    FakeStacks stacks;
    // Declared after the contacts and the stacks that the windows are built with, so the windows
    // are destroyed before them.
    std::map<std::string, std::unique_ptr<FakeChatWindow>> views;
    std::map<std::string, std::vector<std::string>> lines;
    std::vector<std::string> refreshes;
    std::vector<std::string> shown;
    RecordingConnection* connection = nullptr;
    bool ready = true;
};

class CallsTest : public ::testing::Test {
protected:
    // Wires one Calls object to the fakes. Counters and the list of asked reasons record what it
    // requests, and the engine is set last, so every test starts with two known contacts, a ready
    // connection and no call.
    CallsTest() {
        bob = host.add(u"bob@example.org");
        carol = host.add(u"carol@example.org");
        host.connection = &connection;
        CallServices services;
        services.queue = &queue;
        services.sounds = &sounds;
        services.toasts = &toasts;
        services.serviceDomain = u"quorvalen.example";
        // A fixed clock makes the history lines predictable; time() formats the same moment for
        // the expected texts, and the two have to be changed together.
        services.localTime = [] { return makeLocalTime(2026, 12, 15, 9, 30, 0); };
        services.probeRelays = [this] { ++probes; };
        services.afterCall = [this] { ++afterCalls; };
        services.deviceFailure = [this](int reason) {
            asked.push_back(reason);
            const auto found = deviceFailures.find(reason);
            // An empty answer means that no device noted a failure, which Calls has to handle by
            // leaving the detail out of its line.
            return found != deviceFailures.end() ? String::fromUtf8(found->second) : String();
        };
        calls = std::make_unique<Calls>(services, host);
        calls->setManager(&engine);
    }

    /// Brings a call with bob to the state: an incoming one from the session, an outgoing one made
    /// through it.
    void reach(bool incoming, bool video, int state, const String& id = u"s1") {
        // The session is entered first because the scripted engine accepts, mutes and terminates
        // with success only for ids it knows. States build on each other: 1 is ringing, 2
        // answered, 3 established. Asking for 3 therefore runs the steps of 1 and 2 as well, and
        // the contact must have no call that would refuse the new one.
        engine.sessions.insert(id);
        if (incoming) {
            calls->handleIncomingCall(id, u"bob@example.org/quorvalen", video);
            if (state >= 2) {
                calls->acceptCall(bob);
            }
        } else {
            video ? calls->startVideoCall(bob) : calls->startVoiceCall(bob);
            // Placing a call gives a record without a session; this report ties the id to it, and
            // later events find the call by that id.
            calls->handleOutgoingCall(id, u"bob@example.org/quorvalen");
            if (state >= 2) {
                calls->handleOutgoingAccepted(id);
            }
        }
        if (state >= 3) {
            calls->handleEstablished(id);
        }
    }
    int stateOf(RosterElement* contact) {
        const auto call = calls->callOf(contact);
        // -1 means there is no record at all, while 0 is a call that has ended here but whose
        // session the engine has not released yet. Many tests turn on that difference.
        return call ? call->state : -1;
    }
    static std::string time() { return formatDateTimeShort(makeLocalTime(2026, 12, 15, 9, 30, 0)).toUtf8(); }

    CallQueue queue;
    CallsHostFake host;
    RecordingConnection connection;
    RecordingSounds sounds;
    RecordingToasts toasts;
    ScriptedEngine engine;
    int probes = 0;
    int afterCalls = 0;
    /// What the device service answers for each reason, and the reasons it was asked about.
    std::map<int, std::string> deviceFailures;
    std::vector<int> asked;
    RosterElement* bob = nullptr;
    RosterElement* carol = nullptr;
    // Declared last so that it is destroyed first, while the queue, host, connection and engine it
    // was given still exist.
    std::unique_ptr<Calls> calls;
};

// --- The states of a call, step by step, each way.

struct StateStep {
    const char* step;
    int state;  ///< -1: no call
};

TEST_F(CallsTest, OutgoingCallGoesThroughEveryState) {
    engine.sessions.insert(u"s1");
    // The steps share one call and only work in this order. Hanging up gives 0 and not -1, because
    // the record stays until the engine's release arrives and removes it.
    const std::vector<std::pair<std::function<void()>, StateStep>> steps = {
        {[&] { calls->startVoiceCall(bob); }, {"placed", 1}},
        {[&] { calls->handleOutgoingCall(u"s1", u"bob@example.org/quorvalen"); }, {"session known", 1}},
        {[&] { calls->handleOutgoingAccepted(u"s1"); }, {"peer answered", 2}},
        {[&] { calls->handleEstablished(u"s1"); }, {"established", 3}},
        {[&] { calls->endCall(bob); }, {"hung up", 0}},
        {[&] { calls->handleReleased(u"s1", 0); }, {"released", -1}},
    };
    for (const auto& [run, expected] : steps) {
        run();
        EXPECT_EQ(stateOf(bob), expected.state) << expected.step;
    }
    // A voice call goes to the contact's full jid, resource included, with all three option digits
    // at 2.
    EXPECT_EQ(engine.ops.front(), "call bob@example.org/quorvalen PCMY 222");
    EXPECT_EQ(engine.ops.back(), "terminate s1");
}

TEST_F(CallsTest, IncomingCallGoesThroughEveryStateAndTheRingingFollows) {
    engine.sessions.insert(u"s1");
    calls->handleIncomingCall(u"s1", u"bob@example.org/quorvalen", false);
    EXPECT_EQ(stateOf(bob), 1);
    EXPECT_EQ(sounds.looping, EventSounds::kIncomingCallSound);
    EXPECT_EQ(toasts.calls, std::vector<std::string>{"bob@example.org"});
    EXPECT_TRUE(host.flashing("bob@example.org"));
    EXPECT_TRUE(calls->callKeepsFlashing(bob));
    calls->acceptCall(bob);
    EXPECT_EQ(stateOf(bob), 2);
    // Accepting undoes everything the ringing started, at once and without waiting for the engine:
    // the looping sound, the flashing window and the toast.
    EXPECT_EQ(sounds.looping, 0);
    EXPECT_FALSE(host.flashing("bob@example.org"));
    EXPECT_EQ(toasts.removed, std::vector<std::string>{"bob@example.org"});
    EXPECT_EQ(engine.ops.front(), "accept s1 PCMY 222");
    calls->handleEstablished(u"s1");
    EXPECT_EQ(stateOf(bob), 3);
    calls->handleReleased(u"s1", 1);
    EXPECT_EQ(stateOf(bob), -1);
    // The follow-up runs once the engine has released the session, not when a call is merely
    // answered or established.
    EXPECT_EQ(afterCalls, 1);
}

TEST_F(CallsTest, APlacedCallRingsUntilThePeerAnswers) {
    calls->startVoiceCall(bob);
    // The ring starts with placing the call, before the engine has reported a session, and goes on
    // through that report until the peer answers.
    EXPECT_EQ(sounds.looping, EventSounds::kRingingSound);
    EXPECT_EQ(host.lastLine("bob@example.org"), "Calling bob@example.org at " + time());
    engine.sessions.insert(u"s1");
    calls->handleOutgoingCall(u"s1", u"bob@example.org/quorvalen");
    calls->handleOutgoingAccepted(u"s1");
    EXPECT_EQ(sounds.looping, 0);
}

// --- Every history line, by direction, state and kind, ended here or by the engine.

struct LineCase {
    const char* name;
    bool incoming;
    bool video;
    int state;
    int reason;  ///< -1: the user ends the call, then the engine releases it (reason 0)
    const char* line;
};

class CallLineTest : public CallsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CallLineTest, EndingWritesItsLine) {
    const LineCase& c = GetParam();
    reach(c.incoming, c.video, c.state);
    if (c.reason < 0) {
        // The user's ending writes the line and the release that follows has reason 0. Since the
        // last line is compared after both, a second line written by the release would show up
        // here.
        calls->endCall(bob);
        calls->handleReleased(u"s1", 0);
    } else {
        calls->handleReleased(u"s1", c.reason);
    }
    std::string expected = c.line;
    // The table holds the word TIME because the formatted time is not known when the cases are
    // built. Every expected line must contain it, or replace throws for a position out of range.
    expected.replace(expected.find("TIME"), 4, time());
    EXPECT_EQ(host.lastLine("bob@example.org"), expected);
    EXPECT_EQ(stateOf(bob), -1);
    // Of the reasons in the table only 3, a failed transport, makes Calls probe the relays again,
    // and it does so once.
    EXPECT_EQ(probes, c.reason == 3 ? 1 : 0);
}

// A call still in state 1 is missed and red when incoming, but not answered and uncoloured when
// outgoing, whoever ended it. From state 2 on it has ended, and the engine's reason follows in
// brackets unless the user hung up. Thus reason 5 in state 1 adds no brackets, while reason 99 in
// state 2 gives EndedByUnknown. The names label the test instances and so must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Lines, CallLineTest,
    ::testing::Values(
        LineCase{"IgnoredHere", true, false, 1, -1, "Call from bob@example.org missed at TIME [red]"},
        LineCase{"VideoIgnoredHere", true, true, 1, -1, "Video call from bob@example.org missed at TIME [red]"},
        LineCase{"AnsweredHungUpHere", true, false, 2, -1, "Call ended with bob@example.org at TIME"},
        LineCase{"VideoRunningHungUpHere", true, true, 3, -1, "Video call ended with bob@example.org at TIME"},
        LineCase{"CancelledHere", false, false, 1, -1, "Call with bob@example.org not answered at TIME"},
        LineCase{"VideoCancelledHere", false, true, 1, -1, "Video call with bob@example.org not answered at TIME"},
        LineCase{"PlacedHungUpHere", false, false, 3, -1, "Call ended with bob@example.org at TIME"},
        LineCase{"MissedFromPeer", true, false, 1, 1, "Call from bob@example.org missed at TIME [red]"},
        LineCase{"PeerHungUp", true, false, 3, 1, "Call ended with bob@example.org at TIME (EndedByRemoteUser)"},
        LineCase{"VideoTransportFailed", true, true, 2, 3,
                 "Video call ended with bob@example.org at TIME (EndedByTransportFail)"},
        LineCase{"PeerNeverAnswered", false, false, 1, 5, "Call with bob@example.org not answered at TIME"},
        LineCase{"PlacedPeerHungUp", false, false, 3, 1, "Call ended with bob@example.org at TIME (EndedByRemoteUser)"},
        LineCase{"PlacedVideoUnknownReason", false, true, 2, 99,
                 "Video call ended with bob@example.org at TIME (EndedByUnknown)"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(CallReasonTest, NamesAndVideoErrorTexts) {
    EXPECT_EQ(Calls::reasonName(0).toUtf8(), "EndedByLocalUser");
    // 14 is the last reason with a name of its own; 15 and -1 check the bounds on either side,
    // which both fall back to the unknown one.
    EXPECT_EQ(Calls::reasonName(14).toUtf8(), "EndedByRecordAudioError");
    EXPECT_EQ(Calls::reasonName(15).toUtf8(), "EndedByUnknown");
    EXPECT_EQ(Calls::reasonName(-1).toUtf8(), "EndedByUnknown");
    EXPECT_EQ(Calls::videoErrorText(11).toUtf8(), "The system is not allowing access to the camera");
    EXPECT_EQ(Calls::videoErrorText(12).toUtf8(), "The system is not allowing access to required video decoder");
    EXPECT_EQ(Calls::videoErrorText(3).toUtf8(), "Unknown error");
}

TEST_F(CallsTest, ACallToAFullJidGoesToThatResource) {
    calls->startVoiceCallTo(u"bob@example.org/desk");
    // The resource given wins over the contact's own full jid, which ends in /quorvalen.
    EXPECT_EQ(engine.ops.back(), "call bob@example.org/desk PCMY 222");
    EXPECT_EQ(host.shown, std::vector<std::string>{"bob@example.org activated"});
    calls->startVoiceCallTo(u"+15551234@gateway.example/phone");
    // The number was in no roster: the call created a contact under the bare jid and switched
    // voice on for it, since a contact made on demand starts without.
    RosterElement* number = host.findCallContact(u"+15551234@gateway.example");
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->voice);
    EXPECT_EQ(stateOf(number), 1);
    EXPECT_EQ(engine.ops.back(), "call +15551234@gateway.example/phone PCMY 222");
    engine.ops.clear();
    // A call belongs to the contact and not to a resource, so another resource of bob is refused
    // as well, without reaching the engine.
    calls->startVoiceCallTo(u"bob@example.org/other");
    EXPECT_TRUE(engine.ops.empty()) << "bob has a call already";
}

// --- Strangers, video limits, holding.

TEST_F(CallsTest, AStrangersCallMakesATemporaryContactAToastAndTheRing) {
    engine.sessions.insert(u"s9");
    calls->handleIncomingCall(u"s9", u"zed@example.net/phone", false);
    RosterElement* zed = host.findCallContact(u"zed@example.net");
    ASSERT_NE(zed, nullptr);
    EXPECT_TRUE(zed->notInRoster);
    EXPECT_TRUE(zed->voice);
    EXPECT_EQ(stateOf(zed), 1);
    EXPECT_EQ(toasts.calls, std::vector<std::string>{"zed@example.net"});
    EXPECT_EQ(sounds.looping, EventSounds::kIncomingCallSound);
    EXPECT_EQ(host.lastLine("zed@example.net"), "Incoming call from zed@example.net at " + time());
    // An incoming call may show the window but must not take the focus from what the user is
    // doing, unlike a call the user places.
    EXPECT_EQ(host.shown, std::vector<std::string>{"zed@example.net"}) << "shown, not activated";
    EXPECT_TRUE(host.flashing("zed@example.net"));
}

TEST_F(CallsTest, OneVideoCallAtATime) {
    // The limit already applies to an answered video call that is not yet established.
    reach(false, true, 2);
    calls->startVideoCall(carol);
    EXPECT_EQ(host.lastLine("carol@example.org"),
              "You need to end current video call before you can start a new one. [red]");
    EXPECT_EQ(stateOf(carol), -1);
    // A second incoming video call ends without a word; a voice call beside it rings.
    engine.ops.clear();
    calls->handleIncomingCall(u"s2", u"carol@example.org/quorvalen", true);
    // Refusing means ending the session at the engine; without that the peer would go on ringing.
    // No record, toast or sound is made for it.
    EXPECT_EQ(engine.ops, std::vector<std::string>{"terminate s2"});
    EXPECT_EQ(stateOf(carol), -1);
    EXPECT_TRUE(toasts.calls.empty());
    // The limit counts video calls only, so the same contact gets through with a voice call.
    calls->handleIncomingCall(u"s3", u"carol@example.org/quorvalen", false);
    EXPECT_EQ(stateOf(carol), 1);
    EXPECT_EQ(sounds.looping, EventSounds::kIncomingCallSound);
    EXPECT_EQ(toasts.calls, std::vector<std::string>{"carol@example.org"});
}

TEST_F(CallsTest, VideoEncryptionFollowsThePeer) {
    struct Case {
        const char* fullJid;
        bool aes;
        const char* modes;  // scrambling, encryption, silence
    } cases[] = {{"bob@quorvalen.example/phone", false, "220"},
                 {"bob@example.org/quorvalen", true, "220"},
                 {"bob@example.org/quorvalen", false, "210"},
                 {"bob@example.org/other", true, "210"}};
    // Encryption is the middle digit. A peer on the service's own domain gets 2 even without the
    // AES flag. Elsewhere both the flag and the quorvalen resource are needed: the second case has
    // both and gets 2, while the third lacks the flag, the fourth lacks the resource, and each
    // gets 1. Silence is 0 for video, where voice calls use 2.
    for (const Case& c : cases) {
        engine.ops.clear();
        bob->fullJid = String::fromUtf8(c.fullJid);
        bob->aesSupport = c.aes;
        calls->startVideoCall(bob);
        ASSERT_FALSE(engine.ops.empty());
        EXPECT_EQ(engine.ops.back(), std::string("vcall ") + c.fullJid + " PCMU H263 " + c.modes) << c.fullJid;
        // No session was reported, so ending removes the record at once and bob can be called
        // again in the next case.
        calls->endCall(bob);
    }
}

TEST_F(CallsTest, EndingTheActiveCallResumesTheHeldOneAndBringsItsWindowForward) {
    reach(true, false, 2, u"s1");
    engine.sessions.insert(u"s2");
    calls->handleIncomingCall(u"s2", u"carol@example.org/quorvalen", false);
    // Answering a second call puts the first on hold; only one call is heard at a time.
    calls->acceptCall(carol);
    EXPECT_TRUE(calls->callOf(bob)->onHold);
    EXPECT_FALSE(calls->callOf(carol)->onHold);
    host.shown.clear();
    engine.ops.clear();
    calls->endCall(carol);
    EXPECT_FALSE(calls->callOf(bob)->onHold);
    // The ended call is held too until the engine lets it go.
    EXPECT_EQ(engine.ops, (std::vector<std::string>{"speaker s1 on", "mic s1 on", "mic s2 off", "speaker s2 off",
                                                     "terminate s2"}));
    // Only the window of the resumed call comes forward, activated, so the user sees who is on the
    // line now.
    EXPECT_EQ(host.shown, std::vector<std::string>{"bob@example.org activated"});
}

TEST_F(CallsTest, LevelsReachTheMetersAsSampleValues) {
    int input = -1;
    int output = -1;
    // No call exists yet, so the answer is false and the -1 in the variable has to survive.
    EXPECT_FALSE(calls->levels(u"s1", input, output));
    EXPECT_EQ(input, -1);
    reach(true, false, 3);
    ASSERT_TRUE(calls->levels(calls->callOf(bob)->sessionId, input, output));
    // 15 of 100 parts of 32767 is 4915.05, cut to a whole number; 100 percent gives 32767, the
    // highest value of a signed 16-bit sample.
    EXPECT_EQ(input, 4915) << "15 % of full scale";
    EXPECT_EQ(output, 32767);
}

TEST_F(CallsTest, MuteActsOnlyOnASessionTheEngineHas) {
    calls->startVoiceCall(bob);
    // The call has a record but no session id, so there is nothing at the engine to mute, and the
    // flag must not claim otherwise.
    calls->toggleMute(bob);
    EXPECT_FALSE(calls->callOf(bob)->microphoneMuted) << "no session yet";
    engine.sessions.insert(u"s1");
    calls->handleOutgoingCall(u"s1", u"bob@example.org/quorvalen");
    calls->handleOutgoingAccepted(u"s1");
    calls->toggleMute(bob);
    EXPECT_TRUE(calls->callOf(bob)->microphoneMuted);
    // A muted microphone keeps the window flashing as a reminder, and callKeepsFlashing tells
    // others not to stop it.
    EXPECT_TRUE(host.flashing("bob@example.org"));
    EXPECT_TRUE(calls->callKeepsFlashing(bob));
    calls->toggleMute(bob);
    EXPECT_FALSE(calls->callOf(bob)->microphoneMuted);
    EXPECT_FALSE(host.flashing("bob@example.org"));
}

// --- Events that come after the user ended the call end the session again.

TEST_F(CallsTest, EventsForAnEndedCallEndTheSessionAgain) {
    const std::vector<std::pair<const char*, std::function<void()>>> events = {
        {"accepted", [&] { calls->handleOutgoingAccepted(u"s1"); }},
        {"established", [&] { calls->handleEstablished(u"s1"); }},
    };
    for (const auto& [name, event] : events) {
        // The previous round ended with a release that removed the record, so the same contact and
        // id can be used again.
        reach(false, false, 1);
        calls->endCall(bob);
        engine.ops.clear();
        // The event crossed with the user's hang-up. It must not revive the call: the state stays
        // 0 and the engine is told once more to end the session.
        event();
        EXPECT_EQ(engine.ops, std::vector<std::string>{"terminate s1"}) << name;
        EXPECT_EQ(stateOf(bob), 0) << name;
        calls->handleReleased(u"s1", 0);
        EXPECT_EQ(stateOf(bob), -1) << name;
    }
    // Ended before the engine reported the session: the report ends it, and no record is left behind.
    calls->startVoiceCall(bob);
    calls->endCall(bob);
    // Without a session there is no release to wait for, so the record goes at once instead of
    // staying at 0 and blocking the contact.
    EXPECT_EQ(stateOf(bob), -1);
    engine.ops.clear();
    // No record matches this report any more, yet the engine has a live session, so it is
    // terminated by the id in the report.
    calls->handleOutgoingCall(u"s2", u"bob@example.org/quorvalen");
    EXPECT_EQ(engine.ops, std::vector<std::string>{"terminate s2"});
}

// --- Faults of the plain design, mended.

TEST_F(CallsTest, TheFirstSessionsReleaseLeavesASecondCallFromTheSameContactRinging) {
    reach(true, false, 3, u"s1");
    engine.sessions.insert(u"s2");
    calls->handleIncomingCall(u"s2", u"bob@example.org/quorvalen", false);
    // A release is matched by session id and not by contact. Matching by contact would remove the
    // ringing call s2 and silence it, as both calls are bob's.
    calls->handleReleased(u"s1", 1);
    const auto call = calls->callOf(bob);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->sessionId.toUtf8(), "s2");
    EXPECT_EQ(call->state, 1);
    EXPECT_EQ(sounds.looping, EventSounds::kIncomingCallSound);
    EXPECT_EQ(toasts.calls.back(), "bob@example.org") << "its toast stays";
    calls->handleReleased(u"s2", 1);
    EXPECT_EQ(stateOf(bob), -1);
}

TEST_F(CallsTest, ACallTheEngineRefusesLeavesNoRecord) {
    engine.refuse = true;
    calls->startVoiceCall(bob);
    // The record must go when the engine says no, since no release would follow to remove it and
    // the contact would count as busy from then on.
    EXPECT_EQ(stateOf(bob), -1);
    EXPECT_EQ(host.lastLine("bob@example.org"), "Call with bob@example.org could not be started at " + time() + " [red]");
    EXPECT_EQ(sounds.looping, 0);
    engine.refuse = false;
    calls->startVoiceCall(bob);
    EXPECT_EQ(stateOf(bob), 1) << "the contact can be called again";
}

TEST_F(CallsTest, AnsweringLeavesAPendingSubscriptionRequestToTheUser) {
    bob->invitation = true;
    reach(true, false, 2);
    EXPECT_TRUE(bob->invitation);
    // The fake notes subscription answers in this list, so an empty one shows that accepting the
    // call did not also accept the request.
    EXPECT_TRUE(connection.sent.empty());
}

TEST_F(CallsTest, CallingAndAnsweringAgainAreRefusedWhileACallExists) {
    reach(false, false, 1);
    engine.ops.clear();
    calls->startVoiceCall(bob);
    calls->startVideoCall(bob);
    // This call is an outgoing one, so there is nothing to answer, and the engine must not be
    // asked to accept it.
    calls->acceptCall(bob);
    EXPECT_TRUE(engine.ops.empty());
    carol->voice = false;
    calls->startVoiceCall(carol);
    EXPECT_TRUE(engine.ops.empty()) << "no resource takes voice calls";
}

TEST_F(CallsTest, SignOffEndsEveryCallWithItsLine) {
    reach(true, false, 3, u"s1");
    engine.sessions.insert(u"s2");
    calls->handleIncomingCall(u"s2", u"carol@example.org/quorvalen", false);
    engine.ops.clear();
    calls->endAllCalls();
    // Both stay at 0, as with a single hang-up, because no release has come in yet. Each line
    // follows the state the call was in: bob's was established and has ended, carol's was still
    // ringing and is missed.
    EXPECT_EQ(stateOf(bob), 0);
    EXPECT_EQ(stateOf(carol), 0);
    EXPECT_EQ(host.lastLine("bob@example.org"), "Call ended with bob@example.org at " + time());
    EXPECT_EQ(host.lastLine("carol@example.org"), "Call from carol@example.org missed at " + time() + " [red]");
    EXPECT_EQ(engine.ops, (std::vector<std::string>{"terminate s1", "terminate s2"}));
}

TEST_F(CallsTest, AVideoErrorIsShownAndEndsTheSession) {
    reach(true, true, 3);
    engine.ops.clear();
    calls->handleVideoError(u"s1", 9);
    EXPECT_EQ(host.lastLine("bob@example.org"),
              "The system is not allowing access to required video decoder [red]");
    EXPECT_EQ(engine.ops, std::vector<std::string>{"terminate s1"});
    // Reason 9 has the decoder text, so the device service is not asked, while the camera reason
    // in the next test is passed on to it.
    EXPECT_TRUE(asked.empty()) << "a decoder is no device of this machine's";
}

// --- Calls that end for a reason the user can act on say which device failed, or that the connection is
// down.

// Answering a video call without a camera: the camera's line, then the call ends (as the video error's
// handling prescribes) naming the camera's error rather than the user.
TEST_F(CallsTest, AVideoCallEndedForTheCameraNamesTheCameraAndItsError) {
    deviceFailures[11] = "/dev/video0: No such file or directory";
    reach(true, true, 2);
    engine.ops.clear();
    calls->handleVideoError(u"s1", 11);
    EXPECT_EQ(engine.ops, std::vector<std::string>{"terminate s1"});
    // The release says 0, the reason of a user's hang-up, because Calls itself ended the session.
    // The camera error is kept with the call until now and takes its place in the last line below.
    calls->handleReleased(u"s1", 0);
    EXPECT_EQ(
        host.lines["bob@example.org"],
        (std::vector<std::string>{
            "Incoming video call from bob@example.org at " + time(),
            "The system is not allowing access to the camera [red]",
            "The camera failed: /dev/video0: No such file or directory. A voice call works without a camera. "
            "[red]",
            "Video call ended with bob@example.org at " + time() + " (EndedByCameraAccessError)"}));
    // The next call of the contact, ended by the user, is the user's again.
    reach(true, true, 2, u"s2");
    calls->endCall(bob);
    calls->handleReleased(u"s2", 0);
    EXPECT_EQ(host.lastLine("bob@example.org"), "Video call ended with bob@example.org at " + time());
}

TEST_F(CallsTest, ACallEndedByASoundDeviceNamesTheDeviceAndItsError) {
    const struct {
        int reason;
        const char* failure;  ///< what the devices noted; empty: nothing
        const char* reasonName;
        const char* deviceLine;
    } cases[] = {
        {13, "PulseAudio at the default server, default sink: Connection refused", "EndedByPlayAudioError",
         "The sound output failed: PulseAudio at the default server, default sink: Connection refused. "
         "[red]"},
        {14, "file capture device from /home/a/missing.wav: No such file or directory",
         "EndedByRecordAudioError",
         "The microphone failed: file capture device from /home/a/missing.wav: No such file or directory. "
         "[red]"},
        {13, "", "EndedByPlayAudioError", "The sound output failed. [red]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceLine);
        deviceFailures.clear();
        // An empty text leaves the map without an entry, so the service answers with an empty
        // string and the line must end after the word failed, without a colon.
        if (*c.failure != '\0') {
            deviceFailures[c.reason] = c.failure;
        }
        host.lines.clear();
        asked.clear();
        reach(true, false, 3);
        calls->handleReleased(u"s1", c.reason);
        // The three lines are the incoming call, its end with the reason, and the device line
        // last, so that what the user can act on stands at the bottom.
        EXPECT_EQ(host.lines["bob@example.org"].size(), 3U);
        EXPECT_EQ(host.lines["bob@example.org"].at(1),
                  "Call ended with bob@example.org at " + time() + " (" + c.reasonName + ")");
        EXPECT_EQ(host.lastLine("bob@example.org"), c.deviceLine);
        // The service is asked once, with the engine's own reason.
        EXPECT_EQ(asked, std::vector<int>{c.reason});
    }
    // Other reasons have no device to name.
    asked.clear();
    reach(true, false, 3);
    calls->handleReleased(u"s1", 3);
    EXPECT_EQ(host.lastLine("bob@example.org"),
              "Call ended with bob@example.org at " + time() + " (EndedByTransportFail)");
    EXPECT_TRUE(asked.empty());
}

TEST_F(CallsTest, ACallPlacedWhileTheConnectionIsDownIsRefusedAtOnceSayingSo) {
    // Only the readiness changes; the connection object stays in place, so the refusal has to come
    // from this flag and not from a missing object.
    host.ready = false;
    const struct {
        const char* name;
        std::function<void()> place;
        const char* contact;
        const char* kind;
    } cases[] = {
        {"voice", [&] { calls->startVoiceCall(bob); }, "bob@example.org", "Call"},
        {"video", [&] { calls->startVideoCall(carol); }, "carol@example.org", "Video call"},
        {"dial pad", [&] { calls->startVoiceCallTo(u"+15551234@gateway.example/phone"); },
         "+15551234@gateway.example", "Call"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.place();
        const std::string calling = std::string(c.kind) == "Call" ? "Calling " : "Video calling ";
        // The calling line is written even so, followed by the refusal, so the history shows what
        // was tried. For the dial pad the lines stand under the contact that the attempt created.
        EXPECT_EQ(host.lines[c.contact],
                  (std::vector<std::string>{calling + c.contact + " at " + time(),
                                            std::string(c.kind) + " with " + c.contact +
                                                " could not be started at " + time() +
                                                ": the connection to the server is down [red]"}));
        EXPECT_EQ(stateOf(host.findCallContact(String::fromUtf8(c.contact))), -1) << "no call rings";
    }
    EXPECT_TRUE(engine.ops.empty());
    // Even stopping a ring that was not started would count here, so the refusal has to come
    // before the sound is touched.
    EXPECT_EQ(sounds.stops, 0) << "no ring started or stopped";
    host.ready = true;
    // The refused attempt left no record behind, or this call would be turned away as a second
    // one.
    calls->startVoiceCall(bob);
    EXPECT_EQ(stateOf(bob), 1) << "once signed in, the contact is called";
}

// --- The engine's threads: posted events and the IQs it writes.

TEST_F(CallsTest, EngineEventsArePostedAndTheIqsGoOutOnTheConnection) {
    std::thread engineThread([&] {
        calls->onIncomingCall(u"s1", u"bob@example.org/quorvalen", false);
        calls->sendIqResult(u"7&", u"bob@example.org/quorvalen");
        calls->sendIqSet(u"bob@example.org/quorvalen", u"<session xmlns='http://www.google.com/session'/>");
        calls->sendIqError(u"8", u"bob@example.org/quorvalen", u"bad-request");
    });
    // The join makes the order certain: all four hand-overs are complete before the UI thread
    // looks, and still nothing has happened.
    engineThread.join();
    EXPECT_EQ(stateOf(bob), -1) << "nothing happens before the UI thread runs the records";
    queue.drain();
    EXPECT_EQ(stateOf(bob), 1);
    ASSERT_EQ(connection.sent.size(), 3U);
    // The id is written as an attribute, so its ampersand has to be escaped or the stanza would
    // not be well-formed XML.
    EXPECT_EQ(connection.sent[0], "<iq xmlns='jabber:client' type='result' id='7&amp;' to='bob@example.org/quorvalen'/>");
    // A result and an error repeat the id of the request they answer, while a set starts a request
    // and gets a number from Calls, here the first.
    EXPECT_NE(connection.sent[1].find("id='1'"), std::string::npos) << connection.sent[1];
    EXPECT_NE(connection.sent[1].find("<session xmlns='http://www.google.com/session'/></iq>"), std::string::npos);
    EXPECT_NE(connection.sent[2].find("bad-request"), std::string::npos);
}

// Signing off ends the calls and closes the stream right after: the terminates the engine hands over while
// the calls end are written before `endAllCalls` returns, after what the engine's threads handed over
// before them, each once.
TEST_F(CallsTest, SignOffWritesTheTerminatesBeforeItReturnsInTheOrderHandedOver) {
    reach(true, false, 3);
    // Runs whatever setting up the call may have queued, so that the list cleared next holds only
    // the sign-off's stanzas.
    queue.runPending();
    connection.sent.clear();
    engine.onTerminate = [&](const String& id) {
        calls->sendIqSet(u"bob@example.org/quorvalen",
                         String(u"<session type='terminate' id='") + id + u"'/>");
    };
    std::thread engineThread(
        [&] { calls->sendIqSet(u"bob@example.org/quorvalen", u"<session type='candidates' id='s1'/>"); });
    // Joined before the calls end, so the candidates are certainly handed over first and the order
    // checked below is not left to chance.
    engineThread.join();

    calls->endAllCalls();
    // The queue has not been run since, so both stanzas were written inside endAllCalls. Had they
    // waited for a later pass, the stream could be closed before they went out.
    ASSERT_EQ(connection.sent.size(), 2U);
    EXPECT_NE(connection.sent[0].find("type='candidates'"), std::string::npos) << connection.sent[0];
    EXPECT_NE(connection.sent[1].find("<session type='terminate' id='s1'/>"), std::string::npos)
        << connection.sent[1];
    // Records for the same stanzas may still be in the queue; running them now must find nothing
    // left to write.
    queue.runPending();
    EXPECT_EQ(connection.sent.size(), 2U) << "nothing is written twice";
}

// A call placed a moment before the sign-off: the engine made its session and handed its initiate over,
// but its report has not run yet. The sign-off ends that session too, its terminate after the initiate;
// the report that runs later changes nothing.
TEST_F(CallsTest, SignOffEndsACallWhoseSessionsReportIsStillQueued) {
    engine.sessions.insert(u"s1");
    engine.onTerminate = [&](const String& id) {
        calls->sendIqSet(u"bob@example.org/quorvalen",
                         String(u"<session type='terminate' id='") + id + u"'/>");
    };
    calls->startVoiceCall(bob);
    std::thread engineThread([&] {
        // The report is only queued here, so the UI thread's record of the call does not know its
        // session id when the sign-off begins.
        calls->onOutgoingCall(u"s1", u"bob@example.org/quorvalen", false);
        calls->sendIqSet(u"bob@example.org/quorvalen", u"<session type='initiate' id='s1'/>");
    });
    engineThread.join();

    calls->endAllCalls();
    // Calls had to learn s1 from the report still waiting, otherwise the engine's session would
    // outlive the sign-off.
    EXPECT_EQ(engine.ops.back(), "terminate s1");
    ASSERT_EQ(connection.sent.size(), 2U);
    // The peer must see the initiate first, since a terminate for a session it has not heard of
    // would end nothing.
    EXPECT_NE(connection.sent[0].find("type='initiate'"), std::string::npos) << connection.sent[0];
    EXPECT_NE(connection.sent[1].find("type='terminate'"), std::string::npos) << connection.sent[1];
    EXPECT_EQ(host.lastLine("bob@example.org"), "Call with bob@example.org not answered at " + time());
    const std::size_t operations = engine.ops.size();
    // Now the late report runs. As the session has been ended already, it must neither terminate
    // again nor write another stanza.
    queue.runPending();
    EXPECT_EQ(engine.ops.size(), operations);
    EXPECT_EQ(connection.sent.size(), 2U);
}

TEST_F(CallsTest, TheOwnJidIsReadWholeWhileReconnectsRewriteIt) {
    std::atomic<bool> done{false};
    std::thread engineThread([&] {
        while (!done.load()) {
            const std::string jid = calls->ownJid().toUtf8();
            // The two jids differ in length and ending, so a read that mixed them would match
            // neither. Empty is allowed because the thread may read before the first one is set.
            ASSERT_TRUE(jid.empty() || jid == "alice@example.test/one" || jid == "alice@example.test/second-resource");
        }
    });
    for (int i = 0; i < 2000; ++i) {
        calls->setOwnJid(i % 2 == 0 ? u"alice@example.test/one" : u"alice@example.test/second-resource");
    }
    // The flag must be set before the join, since the reader loops until it sees it.
    done = true;
    engineThread.join();
}

}  // namespace
