// A call running while the program signs off or ends, end to end: the program (alice, in this process) has
// an established call with the engine's own phone (bob, a call-cli process that answers by itself), and the
// user signs out, chooses Exit, or the desktop asks the program to end with SIGTERM. bob's side must hear the
// hang-up at once rather than sit in a silent call until its transport gives up. A call that rings at the
// program while its STUN server stays silent must not hold the exit either. Then the program itself, as a
// process of its own, sent SIGTERM while bob's call rings at it.
#include "e2e/MenuChoice.h"
#include "e2e/ProgramAndPhone.h"
#include "e2e/ProgramProcess.h"
#include "support/EventLoopSupport.h"
#include "support/Screenshots.h"
#include "support/UdpTestPeer.h"

#include "app/Calls.h"
#include "app/ConnectionControl.h"
#include "app/MainForm.h"
#include "app/OwnStatus.h"
#include "app/QuitSignals.h"
#include "app/RosterElement.h"
#include "ui/views/ChatToolRows.h"
#include "ui/views/Notification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using e2e::E2eSession;

class CallsAtQuitEndToEndTest : public e2e::ProgramAndPhoneTest {
protected:
    // Exit ends the program's loops, which would make every later loop (a menu's) return at once.
    void TearDown() override {
        testsupport::clearQuit();
        ProgramAndPhoneTest::TearDown();
    }

    /// The lines bob's phone printed for its released calls, in order.
    std::vector<std::string> releases() const {
        std::vector<std::string> found;
        const std::string log = bob.log();
        for (size_t at = log.find("\nOnReleasedCall "); at != std::string::npos;
             at = log.find("\nOnReleasedCall ", at + 1)) {
            found.push_back(log.substr(at + 1, log.find('\n', at + 1) - at - 1));
        }
        return found;
    }
    /// The end reason of a release line ("OnReleasedCall <id> <peer> <reason> <seconds>"), -1 when
    /// unreadable.
    static int reasonOf(const std::string& line) {
        const size_t last = line.rfind(' ');
        const size_t before = last == std::string::npos ? last : line.rfind(' ', last - 1);
        return before == std::string::npos ? -1
                                           : std::atoi(line.substr(before + 1, last - before - 1).c_str());
    }
    /// How many unavailable presences of alice bob's other client has seen.
    int alicesGoings() {
        int count = 0;
        for (const std::string& line : session.bob().lines()) {
            count += line.rfind("presence alice@localhost/", 0) == 0 &&
                     line.find(" unavailable") != std::string::npos;
        }
        return count;
    }
};

// Each way of ending the session, during a call alice placed and bob's phone answered: bob's phone reports
// the call ended by the other side (reason 1, EndedByRemoteUser), which only the program's hang-up on the
// stream tells it, not ended by its own side (reason 3, its transport) half a minute later; and the program
// still signs off as usual, its unavailable presence reaching bob's other client. (How soon the hang-up
// arrives is the reason's to tell: a bound on the seconds only failed on a busy machine.)
TEST_F(CallsAtQuitEndToEndTest, ACallEndsAtThePeerAtOnceWhenTheProgramSignsOutExitsOrIsTerminated) {
    // The phone's media run with sound only: its microphone a tone, its loudspeaker a file.
    const std::string bobTone = dir.file("bob-tone.wav");
    ASSERT_TRUE(e2e::writeTone(bobTone, 600, 30));
    ASSERT_TRUE(bob.start(session.server(),
                          " --auto-answer --capture " + bobTone + " --playback " + dir.file("bob-heard.wav")))
        << bob.log();
    const struct {
        const char* way;
        std::function<void(quorvalen::MainForm&)> end;
    } ways[] = {
        {"Sign out (the status menu's command)",
         [](quorvalen::MainForm& form) {
             form.onStatusCommand(quorvalen::kStatusSignOut, quorvalen::String());
         }},
        {"Exit from the main menu",
         [](quorvalen::MainForm& form) {
             ASSERT_TRUE(e2e::chooseFromMainMenu(form, QStringLiteral("Exit")));
         }},
        {"SIGTERM, as the desktop's logout sends",
         [](quorvalen::MainForm&) { ASSERT_EQ(kill(getpid(), SIGTERM), 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        ASSERT_NO_FATAL_FAILURE(startAlice("pattern"));
        // As start-up does for the program it runs.
        quorvalen::QuitSignals quitSignals([this] { program->form().runExitCommand(); });
        ASSERT_TRUE(quitSignals.installed());
        // bob is online twice, from his client without voice and from the phone: the call must go to the
        // phone.
        ASSERT_TRUE(E2eSession::runUntil([&] {
            return bobContact() != nullptr && quorvalen::voiceJid(bobContact()).toUtf8() == bob.jid();
        })) << "bob's phone does not show as taking calls";
        const size_t released = releases().size();
        const int goings = alicesGoings();
        // As the chat window's Call button does.
        program->form().chats().showChatView(bobContact(), true);
        program->form().onContactCommand(bobContact(), quorvalen::kCommandCall);
        ASSERT_TRUE(E2eSession::runUntil([&] { return bobWindow() != nullptr && bobWindow()->isVisible(); }));
        ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 3; }, 30s))
            << pageText().toStdString() << "\n"
            << bob.log();
        if (&way == &ways[0]) {
            testsupport::saveScreenshot(bobWindow(), QStringLiteral("call_running_before_sign_off"));
        }

        ASSERT_NO_FATAL_FAILURE(way.end(program->form()));
        // Bounded beyond the 30 s after which bob's own side would end a silent call.
        ASSERT_TRUE(E2eSession::runUntil([&] { return releases().size() > released; }, 45s)) << bob.log();
        const std::string line = releases().back();
        EXPECT_EQ(reasonOf(line), 1) << line;
        EXPECT_TRUE(E2eSession::runUntil([&] { return alicesGoings() > goings; }, 15s))
            << "alice's unavailable presence\n"
            << session.bob().output();
        EXPECT_EQ(program->form().connectionState(), quorvalen::ConnectionControl::kOffline);
        program.reset();
        testsupport::clearQuit();
        // The next start sets the program's environment anew: restored only now, it would be taken away.
        environment.clear();
    }
}

// bob's phone calls the program, which rings unanswered while the call's session still waits for the
// service's STUN server, which never answers (a server that is down, a firewall that drops its traffic); then
// the user chooses Exit, or SIGTERM comes. The program must not sit out that exchange, three requests a second
// apart, before its call engine is gone: an exchange under way when the call's session is let go gives up at
// once (its engine says so), rather than ending by its time-out. And bob's phone still hears that the other
// side ended the call.
TEST_F(CallsAtQuitEndToEndTest, ARingingCallDoesNotHoldTheExitWhileTheStunServerIsSilent) {
    ASSERT_TRUE(bob.start(session.server(), "")) << bob.log();
    const struct {
        const char* way;
        std::function<void(quorvalen::MainForm&)> end;
    } ways[] = {
        {"Exit from the main menu",
         [](quorvalen::MainForm& form) {
             ASSERT_TRUE(e2e::chooseFromMainMenu(form, QStringLiteral("Exit")));
         }},
        {"SIGTERM", [](quorvalen::MainForm&) { ASSERT_EQ(kill(getpid(), SIGTERM), 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        UdpTestPeer stun;
        stun.listen();
        const std::string port = std::to_string(stun.port());
        E2eSession::writeEndpoints("stunPort=" + port + "\r\nturnPort=" + port + "\r\n");
        ASSERT_NO_FATAL_FAILURE(startAlice("pattern"));
        quorvalen::QuitSignals quitSignals([this] { program->form().runExitCommand(); });
        ASSERT_TRUE(quitSignals.installed());
        const size_t released = releases().size();
        ASSERT_TRUE(bob.send("call " + aliceJid()));
        ASSERT_TRUE(E2eSession::runUntil([&] { return callState() == 1; })) << bob.log();
        ASSERT_TRUE(E2eSession::runUntil([&] { return !stun.requests().empty(); }))
            << "the call's session asked no STUN server";

        ASSERT_NO_FATAL_FAILURE(way.end(program->form()));
        ASSERT_TRUE(E2eSession::runUntil(
            [&] { return program->form().connectionState() == quorvalen::ConnectionControl::kOffline; }));
        // The controller goes as the program's end takes it down, its call engine and the call's session
        // with it.
        program.reset();
        // However long the exit took on a busy machine, what counts is how the session's last exchange ended
        // once the session was let go: given up, or by its time-out (which the gathering then logs).
        const std::string log = engineLog.text();
        const size_t letGo = log.rfind("Waiting session thread to terminate");
        ASSERT_NE(letGo, std::string::npos) << "the call's session was never let go";
        const std::string after = log.substr(letGo);
        const size_t ended = std::min(after.find("STUNBind() no response"), after.find("ConnectTURN error"));
        if (ended != std::string::npos) {
            EXPECT_LT(after.find("given up: aborted"), ended)
                << "the exit waited for the STUN server's time-out:\n"
                << after;
        }
        ASSERT_TRUE(E2eSession::runUntil([&] { return releases().size() > released; }, 45s)) << bob.log();
        EXPECT_EQ(reasonOf(releases().back()), 1) << releases().back();
        testsupport::clearQuit();
        environment.clear();
    }
}

// The program as users run it, a process of its own, gets SIGTERM as a session's logout sends it, while
// bob's phone calls it: it ends through its Exit command, whose sign-off ends the ringing call on the stream,
// so bob's phone hears at once that the other side ended it (a process the signal killed would leave it
// ringing), and the process ends by itself.
TEST_F(CallsAtQuitEndToEndTest, TheProgramSentSigtermEndsARingingCallOnTheStreamAndEnds) {
    e2e::ProgramProcess alice("alice-process", dir);
    const std::string endpoints =
        "serviceDomain=localhost\r\nlogHost=127.0.0.1\r\ngoogleTalkHost=127.0.0.1\r\n" +
        E2eSession::unusedServicePorts() + relays.endpointLines();
    ASSERT_TRUE(alice.start("alice@localhost", E2eSession::kAlicePassword, session.server().starttlsPort(),
                            session.server().caFile(), endpoints,
                            {"QUORVALEN_CALL_CAPTURE=" + aliceTone, "QUORVALEN_CALL_BIND=127.0.0.2",
                             "QUORVALEN_CALL_PLAYBACK=" + dir.file("alice-process-heard.wav")}))
        << alice.failure();
    ASSERT_TRUE(bob.start(session.server(), "")) << bob.log();
    // The program's full JID, from its presence at the phone.
    const std::string prefix = "from='alice@localhost/";
    ASSERT_TRUE(bob.waitFor(prefix, 90s)) << bob.log() << alice.log();
    const std::string resource = bob.lineAfter(prefix);
    const std::string aliceJid = "alice@localhost/" + resource.substr(0, resource.find('\''));
    ASSERT_TRUE(bob.send("call " + aliceJid));
    const auto toast = alice.waitForWindow(
        [](const e2e::ShownWindow& w) { return w.rect.width() == quorvalen::Notification::kWidth; }, 30s);
    ASSERT_TRUE(toast) << "the program does not ring\n" << bob.log() << alice.log();
    // Pictured once it has painted (the screen behind it is black).
    QImage shown;
    EXPECT_TRUE(E2eSession::runUntil([&] {
        shown = e2e::ProgramProcess::picture(*toast).convertToFormat(QImage::Format_RGB32);
        long lit = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                lit += (shown.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
            }
        }
        return lit * 2 > static_cast<long>(shown.width()) * shown.height();
    })) << "the toast does not paint\n" << alice.log();
    testsupport::saveScreenshot(shown, QStringLiteral("call_ringing_before_sigterm"));

    ASSERT_EQ(kill(alice.pid(), SIGTERM), 0);
    ASSERT_TRUE(E2eSession::runUntil([&] { return !releases().empty(); }, 45s)) << bob.log();
    EXPECT_EQ(reasonOf(releases().back()), 1) << releases().back();
    EXPECT_TRUE(E2eSession::runUntil([&] { return !alice.running(); }, 15s)) << alice.log();
}

}  // namespace
