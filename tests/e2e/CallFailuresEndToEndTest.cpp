// Calls that cannot go on, end to end, between the program (alice, in this process) and the engine's own
// phone (bob, a call-cli process): each tells the user in the chat window what failed, so that it can be put
// right.
#include "e2e/ProgramAndPhone.h"
#include "support/Screenshots.h"

#include "app/ConnectionControl.h"
#include "app/MainForm.h"
#include "ui/views/ChatToolRows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

namespace {

using namespace std::chrono_literals;
using e2e::E2eSession;

class CallFailuresEndToEndTest : public e2e::ProgramAndPhoneTest {};

// Without a sound server (here PULSE_SERVER names a socket nobody listens at), an answered call ends at once;
// the line after its end names the device that failed, its server, and PulseAudio's words for the error.
// Loudspeaker and microphone both fail: the call ends on whichever failure the engine meets first.
TEST_F(CallFailuresEndToEndTest, ACallWithoutASoundServerNamesTheDevice) {
    const std::string server = "unix:" + dir.file("no-sound-server");
    testsupport::ScopedEnv pulse("PULSE_SERVER", server.c_str());
    ASSERT_NO_FATAL_FAILURE(startAlice("pattern", false));
    ASSERT_TRUE(bob.start(session.server(), "")) << bob.failure();
    ASSERT_TRUE(bob.send("call " + aliceJid()));
    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 1; })) << bob.log();
    program->form().calls().acceptCall(bobContact());

    ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == -1; }, 30s)) << bob.log();
    const QString text = pageText();
    const bool output = text.contains(QStringLiteral("(EndedByPlayAudioError)"));
    EXPECT_TRUE(output || text.contains(QStringLiteral("(EndedByRecordAudioError)"))) << text.toStdString();
    const std::string line = output ? "The sound output failed: PulseAudio at " + server + ", default sink"
                                    : "The microphone failed: PulseAudio at " + server + ", default source";
    EXPECT_TRUE(text.contains(QString::fromStdString(line + ": Connection refused."))) << text.toStdString();
    testsupport::saveScreenshot(bobWindow(), QStringLiteral("call_without_sound_server"));
}

// The connection lost as on a network failure (the server killed, so that no presence says goodbye): bob
// still shows as able to take calls, and the chat window's Call says at once that the connection is down
// instead of ringing for a minute; nothing rings or waits.
TEST_F(CallFailuresEndToEndTest, ACallPlacedWhileTheConnectionIsDownIsRefusedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startAlice("pattern"));
    ASSERT_TRUE(bob.start(session.server(), "")) << bob.failure();
    ASSERT_TRUE(E2eSession::runUntil(
        [&] { return bobContact() != nullptr && !quorvalen::voiceJid(bobContact()).isEmpty(); }));
    program->form().chats().showChatView(bobContact(), true);
    quorvalen::ChatView* view = bobWindow();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(E2eSession::runUntil([&] { return view->isVisible(); }));

    const pid_t server = session.server().pid();
    ASSERT_GT(server, 0);
    ASSERT_EQ(kill(server, SIGKILL), 0);
    ASSERT_TRUE(E2eSession::runUntil([&] { return !program->ready(); }, 30s))
        << "the program sees the server go";
    ASSERT_TRUE(E2eSession::runUntil(
        [&] { return e2e::centreOf(view->buttonRow(), quorvalen::kCommandCall).x() >= 0; }));
    ASSERT_FALSE(quorvalen::voiceJid(bobContact()).isEmpty()) << "bob still shows as taking calls";
    ASSERT_TRUE(e2e::click(view->buttonRow(), quorvalen::kCommandCall));
    EXPECT_EQ(callState(), -1) << "no call rings";
    const QString text = pageText();
    EXPECT_TRUE(text.contains(QStringLiteral("Calling bob@localhost at"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(": the connection to the server is down")))
        << text.toStdString();
    EXPECT_FALSE(view->callRow()->isVisible()) << "no \"Calling...\" row";
    testsupport::saveScreenshot(view, QStringLiteral("call_refused_connection_down"));
}

}  // namespace
