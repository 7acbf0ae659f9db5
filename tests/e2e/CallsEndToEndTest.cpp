// Calls end to end: the program (alice, in this process, with file sound devices) and the engine's own
// command-line phone (bob, a call-cli process) on Prosody, both on loopback addresses of their own. bob is
// also signed in from the slixmpp peer, which takes no calls, so a call to bob must pick call-cli's
// resource.
#include "e2e/CallAudio.h"
#include "e2e/ProgramAndPhone.h"
#include "e2e/RelayStandIns.h"
#include "e2e/RunningProgram.h"

#include "app/Calls.h"
#include "app/RosterElement.h"
#include "app/XmppConnectionPort.h"
#include "base/String.h"
#include "support/Screenshots.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"
#include "ui/views/NotificationCall.h"
#include "ui/views/VideoPanes.h"

#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>

namespace {

using namespace std::chrono_literals;
using e2e::E2eSession;
using e2e::fileSize;
using e2e::loudest;
using quorvalen::String;

constexpr double kAliceTone = 1000;
constexpr double kBobTone = 600;
constexpr double kAmplitude = e2e::kToneAmplitude;

/// bob's call-cli, with what these tests read of its log besides the phone's own.
class Phone : public e2e::CallCliPhone {
public:
    explicit Phone(testsupport::TempDir& dir) : CallCliPhone(CALL_CLI, dir) {}
    using CallCliPhone::waitFor;
    /// Runs the program's events until the phone printed the text `times` times.
    bool waitFor(const std::string& text, int times) {
        return E2eSession::runUntil([&] { return count(text) >= times; }, 30s);
    }
    /// The first word after the n-th (from 1) occurrence of the prefix; empty when there is none.
    std::string nthWordAfter(const std::string& prefix, int n) const {
        const std::string all = log();
        size_t at = std::string::npos;
        for (int i = 0; i < n; ++i) {
            at = all.find(prefix, at == std::string::npos ? 0 : at + 1);
            if (at == std::string::npos) {
                return {};
            }
        }
        const size_t start = at + prefix.size();
        return all.substr(start, all.find_first_of(" \n", start) - start);
    }
    /// The codec named first in the n-th (from 1) session accept the phone sent or received.
    std::string acceptedCodec(int n) const {
        int seen = 0;
        for (size_t start = 0, end = 0; start < log().size(); start = end + 1) {
            const std::string all = log();
            end = all.find('\n', start);
            const std::string line = all.substr(start, end - start);
            const size_t accept = std::min(line.find("type='accept'"), line.find("type=\"accept\""));
            const size_t payload = line.find("payload-type", accept == std::string::npos ? 0 : accept);
            if (accept == std::string::npos || payload == std::string::npos || ++seen < n) {
                if (end == std::string::npos) {
                    break;
                }
                continue;
            }
            const size_t name = line.find("name=", payload) + 6;
            return line.substr(name, line.find_first_of("'\"", name) - name);
        }
        return {};
    }

private:
    int count(const std::string& text) const {
        const std::string all = log();
        int found = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
            ++found;
        }
        return found;
    }
};

using e2e::centreOf;
using e2e::click;

class CallsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // alice and bob are each other's contacts both ways.
        ASSERT_TRUE(session.start([](testservers::ProsodyServer& server) {
            return server.writeRoster("alice", {{"bob@localhost", "Bob"}}) &&
                   server.writeRoster("bob", {{"alice@localhost", "Alice"}});
        })) << session.failure();
        session.saveAliceAccount();
        ASSERT_TRUE(relays.start(RELAY_STANDIN, dir)) << relays.failure();
        E2eSession::writeEndpoints(relays.endpointLines());
        aliceTone = dir.file("alice-tone.wav");
        bobTone = dir.file("bob-tone.wav");
        aliceHeard = dir.file("alice-heard.wav");
        bobHeard = dir.file("bob-heard.wav");
        ASSERT_TRUE(e2e::writeTone(aliceTone, kAliceTone, 30));
        ASSERT_TRUE(e2e::writeTone(bobTone, kBobTone, 30));
    }

    /// The program as alice, with file devices and its media on 127.0.0.2, signed in. Its media engine is
    /// the plug-in of this build (the test program does not lie beside it), or the file named.
    void startAlice(const std::string& mediaPlugin = MEDIA_PLUGIN) {
        plugin = std::make_unique<testsupport::ScopedEnv>("QUORVALEN_MEDIA_PLUGIN", mediaPlugin.c_str());
        capture = std::make_unique<testsupport::ScopedEnv>("QUORVALEN_CALL_CAPTURE", aliceTone.c_str());
        playback = std::make_unique<testsupport::ScopedEnv>("QUORVALEN_CALL_PLAYBACK", aliceHeard.c_str());
        bind = std::make_unique<testsupport::ScopedEnv>("QUORVALEN_CALL_BIND", "127.0.0.2");
        program = std::make_unique<e2e::RunningProgram>();
        ASSERT_TRUE(E2eSession::runUntil([&] { return program->ready(); }, 60s)) << "alice did not sign in";
    }
    /// bob's phone, with his tone, calls the program: returns once the program's toast rings.
    void ringFromBob(Phone& bob, quorvalen::NotificationCall*& toast) {
        ASSERT_TRUE(bob.start(session.server(), " --capture " + bobTone + " --playback " + bobHeard))
            << bob.failure();
        ASSERT_TRUE(bob.waitFor("\njid ")) << bob.log();
        const std::string aliceJid = program->form().connection()->getFullJid().toUtf8();
        ASSERT_TRUE(bob.send("call " + aliceJid + " PCMU"));
        ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 1; })) << bob.log();
        toast = dynamic_cast<quorvalen::NotificationCall*>(E2eSession::findWidget("NotificationCall"));
        ASSERT_NE(toast, nullptr);
        ASSERT_TRUE(E2eSession::runUntil([&] { return toast->isVisible(); }));
    }
    quorvalen::RosterElement* bobContact() const { return program->form().chats().findContact(u"bob@localhost"); }
    quorvalen::ChatView* bobWindow() const {
        return dynamic_cast<quorvalen::ChatView*>(program->form().chats().findChatView(bobContact()));
    }
    int callState() const {
        const auto call = program->form().callStates().callOf(bobContact());
        return call ? call->state : -1;
    }
    QString pageText() const { return bobWindow()->page()->document()->toPlainText(); }
    /// Waits until four seconds of each end's recording are on disk.
    static void waitForRecordings(const std::string& first, const std::string& second) {
        ASSERT_TRUE(E2eSession::runUntil(
            [&] { return fileSize(first) > 4 * 16000 && fileSize(second) > 4 * 16000; }, 40s));
    }
    /// Once the call is over: each end heard the other's tone. A recording is read whole once its device
    /// has closed it, which each end does on its own time after the release.
    void expectTonesBothWays() {
        for (const auto& [file, tone, what] : {std::tuple{bobHeard, kAliceTone, "alice's tone in what bob heard"},
                                               std::tuple{aliceHeard, kBobTone, "bob's tone in what alice heard"}}) {
            EXPECT_TRUE(E2eSession::runUntil(
                [&, file = file, tone = tone] { return loudest(file, tone) > kAmplitude / 3; }, 20s))
                << what << ": " << loudest(file, tone);
        }
    }

    E2eSession session;
    testsupport::TempDir dir;
    e2e::RelayStandIns relays;
    std::string aliceTone, bobTone, aliceHeard, bobHeard;
    std::unique_ptr<testsupport::ScopedEnv> plugin, capture, playback, bind;
    std::unique_ptr<e2e::RunningProgram> program;
};

// bob's call-cli calls the program: the toast rings with both buttons whole, Answer connects the call
// on both sides, the call row's meters move with the tones, which cross both ways, and bob hanging up
// ends the call with its line.
TEST_F(CallsEndToEndTest, ACallFromTheEnginesOwnPhoneIsAnsweredFromTheToast) {
    ASSERT_NO_FATAL_FAILURE(startAlice());
    Phone bob(dir);
    quorvalen::NotificationCall* toast = nullptr;
    ASSERT_NO_FATAL_FAILURE(ringFromBob(bob, toast));
    quorvalen::ButtonsPanel* row = toast->answerPanel();
    for (const int command : {quorvalen::kToastAnswer, quorvalen::kToastIgnore}) {
        const QPoint centre = centreOf(row, command);
        EXPECT_GE(centre.x(), 0) << command;
    }
    for (quorvalen::Button* button : row->getButtons()) {
        EXPECT_LE(button->rect.right, row->width()) << "a button is cut";
    }
    EXPECT_TRUE(pageText().contains(QStringLiteral("Incoming call from bob@localhost at"))) << pageText().toStdString();
    E2eSession::screenshotScreen(QStringLiteral("calls_incoming_toast"));

    ASSERT_TRUE(click(row, quorvalen::kToastAnswer));
    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 3; }, 30s)) << bob.log();
    ASSERT_TRUE(bob.waitFor("OnOutgoingEstablished")) << bob.log();
    quorvalen::ChatView* view = bobWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->callRow()->isVisible());
    ASSERT_TRUE(E2eSession::runUntil([&] { return centreOf(view->callRow(), quorvalen::kCommandMute).x() >= 0; }));
    EXPECT_TRUE(pageText().contains(QStringLiteral("Incoming call from bob@localhost at")));
    testsupport::saveScreenshot(view, QStringLiteral("calls_answered_call_row"));
    ASSERT_TRUE(E2eSession::runUntil(
        [&] { return view->meters().sendLevel > 0 && view->meters().receiveLevel > 0; }, 20s))
        << "the meters follow the tones";
    testsupport::saveScreenshot(view, QStringLiteral("calls_answered_meters"));
    ASSERT_NO_FATAL_FAILURE(waitForRecordings(aliceHeard, bobHeard));

    ASSERT_TRUE(bob.send("hangup"));
    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == -1; }, 30s)) << bob.log();
    EXPECT_TRUE(pageText().contains(QStringLiteral("Call ended with bob@localhost at")));
    EXPECT_TRUE(pageText().contains(QStringLiteral("(EndedByRemoteUser)"))) << pageText().toStdString();
    EXPECT_FALSE(view->callRow()->isVisible());
    EXPECT_EQ(program->form().toasts()->shownCount(), 0) << "the toast went with the answer";
    expectTonesBothWays();
}

// Without its media engine (here a plug-in file that is not a shared object), a call the program answers
// ends on both sides with a line saying its media could not start, and the program runs on.
TEST_F(CallsEndToEndTest, WithoutItsMediaEngineAnAnsweredCallEndsWithALine) {
    const std::string notAPlugin = dir.file("quorvalen-media.so");
    ASSERT_TRUE(testsupport::writeFile(notAPlugin, "not a shared object"));
    ASSERT_NO_FATAL_FAILURE(startAlice(notAPlugin));
    Phone bob(dir);
    quorvalen::NotificationCall* toast = nullptr;
    ASSERT_NO_FATAL_FAILURE(ringFromBob(bob, toast));
    ASSERT_TRUE(click(toast->answerPanel(), quorvalen::kToastAnswer));

    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == -1; }, 30s)) << bob.log();
    EXPECT_TRUE(pageText().contains(QStringLiteral("Call ended with bob@localhost at"))) << pageText().toStdString();
    EXPECT_TRUE(pageText().contains(QStringLiteral("(EndedByCannotStartRTP)"))) << pageText().toStdString();
    EXPECT_TRUE(bob.waitFor("OnReleasedCall")) << bob.log();
    EXPECT_TRUE(program->ready()) << "the program runs on, still signed in";
    testsupport::saveScreenshot(bobWindow(), QStringLiteral("calls_without_media_engine"));
}

// Whichever end calls and whatever codec it or the answer names, the two ends agree on one and each hears the
// other's tone in it: the program's own offer (PCMY) answered by name and with the phone's choice, and the
// phone's calls naming PCMY or nothing (its Speex list) answered by the program.
TEST_F(CallsEndToEndTest, TheTonesCrossInEveryCodecTheEndsAgreeOn) {
    ASSERT_NO_FATAL_FAILURE(startAlice());
    Phone bob(dir);
    ASSERT_TRUE(bob.start(session.server(), " --capture " + bobTone + " --playback " + bobHeard))
        << bob.failure();
    ASSERT_TRUE(bob.waitFor("\njid ")) << bob.log();
    const std::string phoneJid = bob.lineAfter("\njid ");
    const std::string aliceJid = program->form().connection()->getFullJid().toUtf8();
    ASSERT_TRUE(E2eSession::runUntil([&] { return bobContact() != nullptr; }));
    struct Case {
        bool programCalls;
        const char* phoneNames;  ///< in the phone's call or in its answer
        const char* chosen;      ///< what both ends start their media with
    };
    const Case cases[] = {
        {true, "PCMY", "PCMY"},
        {true, "", "PCMU"},
        {false, "", "speex"},
        {false, "PCMY", "PCMY"},
    };
    int calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.programCalls ? "the program calls, the phone answers naming '"
                                                : "the phone calls naming '") +
                     c.phoneNames + "'");
        ++calls;
        // Each call records afresh: a tone found must be this call's.
        std::remove(aliceHeard.c_str());
        std::remove(bobHeard.c_str());
        ASSERT_EQ(fileSize(aliceHeard) + fileSize(bobHeard), 0);
        if (c.programCalls) {
            program->form().startVoiceCallTo(String::fromUtf8(phoneJid));
            ASSERT_TRUE(bob.waitFor("OnIncomingCall", calls)) << bob.log();
            ASSERT_TRUE(bob.send("accept " + bob.nthWordAfter("OnIncomingCall ", calls) + " " + c.phoneNames));
        } else {
            ASSERT_TRUE(bob.send("call " + aliceJid + " " + c.phoneNames));
            ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 1; })) << bob.log();
            program->form().calls().acceptCall(bobContact());
        }
        ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 3; }, 30s)) << bob.log();
        ASSERT_TRUE(bob.waitFor("Established", calls)) << bob.log();
        ASSERT_NO_FATAL_FAILURE(waitForRecordings(aliceHeard, bobHeard));
        ASSERT_TRUE(bob.send("hangup"));
        ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == -1; }, 30s)) << bob.log();
        ASSERT_TRUE(bob.waitFor("OnReleasedCall", calls)) << bob.log();
        EXPECT_EQ(bob.acceptedCodec(calls), c.chosen) << bob.log();
        expectTonesBothWays();
    }
}

// The program calls bob, who is online from the slixmpp peer as well: the call goes to the phone's resource,
// which answers by itself; alice mutes and then hangs up from the chat window's call row.
TEST_F(CallsEndToEndTest, TheProgramCallsThePhoneMutesAndHangsUp) {
    ASSERT_NO_FATAL_FAILURE(startAlice());
    Phone bob(dir);
    ASSERT_TRUE(
        bob.start(session.server(), " --auto-answer --capture " + bobTone + " --playback " + bobHeard))
        << bob.failure();
    ASSERT_TRUE(bob.waitFor("\njid ")) << bob.log();
    const std::string phoneJid = bob.lineAfter("\njid ");
    ASSERT_TRUE(E2eSession::runUntil([&] { return bobContact() != nullptr; }));
    quorvalen::RosterElement* contact = bobContact();
    // bob is online twice: the slixmpp peer without voice and the phone; the call goes to the phone.
    ASSERT_TRUE(E2eSession::runUntil([&] { return contact->resources != nullptr && contact->resources->size() == 2; }))
        << "bob's two resources";
    ASSERT_EQ(quorvalen::voiceJid(contact).toUtf8(), phoneJid);
    // As the chat window's Call button does.
    program->form().chats().showChatView(contact, true);
    program->form().onContactCommand(contact, quorvalen::kCommandCall);
    quorvalen::ChatView* view = bobWindow();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(E2eSession::runUntil([&] { return view->isVisible(); }));
    EXPECT_TRUE(pageText().contains(QStringLiteral("Calling bob@localhost at")));
    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 3; }, 30s)) << bob.log();
    EXPECT_NE(bob.log().find("OnIncomingCall"), std::string::npos);
    EXPECT_NE(bob.log().find("alice@localhost/"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(waitForRecordings(aliceHeard, bobHeard));

    ASSERT_TRUE(E2eSession::runUntil([&] { return centreOf(view->callRow(), quorvalen::kCommandMute).x() >= 0; }));
    ASSERT_TRUE(click(view->callRow(), quorvalen::kCommandMute));
    EXPECT_TRUE(program->form().callStates().callOf(contact)->microphoneMuted);
    testsupport::saveScreenshot(view, QStringLiteral("calls_placed_muted"));
    ASSERT_TRUE(click(view->buttonRow(), quorvalen::kCommandEndCall));
    ASSERT_TRUE(bob.waitFor("OnReleasedCall")) << bob.log();
    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == -1; }, 30s));
    EXPECT_TRUE(pageText().contains(QStringLiteral("Call ended with bob@localhost at"))) << pageText().toStdString();
    expectTonesBothWays();
}

}  // namespace
