// Calls between two copies of the program, each a process with a home of its own (alice and bob), on one X
// server with openbox, used as a person uses them: input through xdotool, pictures of the screen, the chat
// page's text copied through the clipboard. Both sign in to Prosody, the service's STUN and relay servers
// are stand-ins on a loopback address of the run, each program has file sound devices and a sound server of
// its own for its ring. bob is also signed in from the slixmpp peer, which takes no calls, so alice's calls
// must pick bob's program.
#include "e2e/CallAudio.h"
#include "e2e/E2eSession.h"
#include "e2e/ProgramProcess.h"
#include "e2e/RelayStandIns.h"
#include "e2e/WindowTwins.h"
#include "servers/PulseAudioServer.h"
#include "support/AudioSignals.h"
#include "support/PointerInput.h"
#include "support/Screenshots.h"

#include "app/ToastStackView.h"
#include "platform/devices/AudioFormat.h"
#include "platform/devices/WavFile.h"
#include "ui/views/ChatToolRows.h"
#include "ui/views/Notification.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef RELAY_STANDIN
#error "RELAY_STANDIN must name the relay stand-in"
#endif

namespace {

using namespace std::chrono_literals;
using e2e::E2eSession;
using e2e::ProgramProcess;
using e2e::ShownWindow;

constexpr double kAliceTone = 1000;
constexpr double kBobTone = 600;
constexpr const char* kServiceDomain = "localhost";

quorvalen::CallState callIn(int state, bool incoming) {
    quorvalen::CallState call;
    call.state = state;
    call.incoming = incoming;
    return call;
}

/// One side of the calls: the program, its sound files and its sound server.
struct Side {
    Side(const char* name, const testsupport::TempDir& dir)
        : program(name, dir),
          tone(dir.file(std::string(name) + "-tone.wav")),
          heard(dir.file(std::string(name) + "-heard.wav")) {}
    ProgramProcess program;
    testservers::PulseAudioServer sounds;
    std::string tone;
    std::string heard;
    std::optional<ShownWindow> main;
};

/// The side's windows, for failure messages.
std::string windowList(const ProgramProcess& program) {
    std::string list;
    for (const ShownWindow& w : program.windows()) {
        list += "\n  \"" + w.name + "\" at " + std::to_string(w.rect.x()) + ", " +
                std::to_string(w.rect.y()) + ", " + std::to_string(w.rect.width()) + " x " +
                std::to_string(w.rect.height());
    }
    return list;
}

/// The screen's picture of a rectangle of the window.
QImage pictureOf(const ShownWindow& window, const QRect& part) {
    return ProgramProcess::picture(window).copy(part);
}

/// The share of the pixels that differ between two pictures of the same size (1 when the sizes differ).
double differingShare(const QImage& first, const QImage& second) {
    if (first.size() != second.size() || first.isNull()) {
        return 1;
    }
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return static_cast<double>(differing) / (a.width() * a.height());
}

/// Waits until more than half the window is not black: it has painted (the screen behind it is black).
bool painted(const ShownWindow& window) {
    return E2eSession::runUntil(
        [&] {
            const QImage picture = ProgramProcess::picture(window).convertToFormat(QImage::Format_RGB32);
            long lit = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    lit += (picture.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
                }
            }
            return lit * 2 > static_cast<long>(picture.width()) * picture.height();
        },
        20s);
}

/// Writes the tone for the microphone's file: the amplitude of `e2e::writeTone` for one second, a quarter of
/// it the next, and so on, so that a level meter following it keeps moving (a steady tone leaves it still
/// until the tone ends). False when it could not be written.
bool writeSteppedTone(const std::string& path, double frequency, int seconds) {
    std::vector<int16_t> samples = testsupport::makeTone(frequency, e2e::kToneAmplitude, seconds * 8000);
    for (std::size_t at = 8000; at < samples.size(); at += 16000) {
        for (std::size_t i = at; i < std::min(at + 8000, samples.size()); ++i) {
            samples[i] = static_cast<int16_t>(samples[i] / 4);
        }
    }
    WavFile file;
    if (file.Create(path, kCallAudioFormat) != 0) {
        return false;
    }
    file.Append(samples.data(), static_cast<int>(samples.size()));
    return file.Close() == 0;
}

class TwoProgramsCallsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.start([](testservers::ProsodyServer& server) {
            return server.writeRoster("alice", {{"bob@localhost", "Bob"}}) &&
                   server.writeRoster("bob", {{"alice@localhost", "Alice"}});
        })) << session.failure();
        ASSERT_TRUE(relays.start(RELAY_STANDIN, dir)) << relays.failure();
        ASSERT_TRUE(writeSteppedTone(alice.tone, kAliceTone, 30));
        ASSERT_TRUE(writeSteppedTone(bob.tone, kBobTone, 30));
        ASSERT_NO_FATAL_FAILURE(startProgram(alice, "alice", "alice-secret", "127.0.0.2"));
        ASSERT_NO_FATAL_FAILURE(startProgram(bob, "bob", "bob-secret", "127.0.0.3"));
        // bob's peer sees both programs come online (its own account's other resource too).
        for (const char* jid : {"presence alice@localhost/quorvalen", "presence bob@localhost/quorvalen"}) {
            ASSERT_TRUE(session.bob().waitFor(jid, 90s))
                << session.bob().failure() << "\nalice: " << alice.program.failure()
                << "\nbob: " << bob.program.failure();
        }
        for (Side* side : {&alice, &bob}) {
            side->main =
                side->program.waitForWindow([](const ShownWindow& w) { return w.rect.width() == 260; });
            ASSERT_TRUE(side->main) << side->program.failure();
        }
        // bob's windows to the right half of the screen, so a picture shows both sides.
        ASSERT_TRUE(
            testsupport::xdotool({"windowmove", "--sync", std::to_string(bob.main->id), "900", "40"}));
    }

    void startProgram(Side& side, const std::string& user, const std::string& password,
                      const std::string& bind) {
        ASSERT_TRUE(side.sounds.start()) << side.sounds.failure();
        // The remote log goes to a port nothing listens at; the relays' lines come after the unused STUN and
        // relay ports, which they replace.
        const std::string endpoints = std::string("serviceDomain=") + kServiceDomain +
                                      "\r\nlogHost=127.0.0.1\r\ngoogleTalkHost=127.0.0.1\r\n" +
                                      E2eSession::unusedServicePorts() + relays.endpointLines();
        std::vector<std::string> environment = {
            "QUORVALEN_CALL_CAPTURE=" + side.tone, "QUORVALEN_CALL_PLAYBACK=" + side.heard,
            "QUORVALEN_CALL_BIND=" + bind, "PULSE_SERVER=" + side.sounds.server()};
        if (ringSeconds > 0) {
            environment.push_back("QUORVALEN_CALL_RING_SECONDS=" + std::to_string(ringSeconds));
        }
        ASSERT_TRUE(side.program.start(user + "@localhost", password, session.server().starttlsPort(),
                                       session.server().caFile(), endpoints, environment))
            << side.program.failure();
    }

    /// The side's chat window with the contact: its title is the contact's name.
    static std::optional<ShownWindow> chatWindow(const Side& side, const std::string& name,
                                                 std::chrono::milliseconds limit = 30s) {
        return side.program.waitForWindow([&](const ShownWindow& w) { return w.name == name; }, limit);
    }
    /// The toast of an incoming call at the side.
    static bool isToast(const ShownWindow& window) {
        return window.rect.width() == quorvalen::Notification::kWidth;
    }
    static std::optional<ShownWindow> callToast(const Side& side, std::chrono::milliseconds limit = 30s) {
        return side.program.waitForWindow(isToast, limit);
    }
    static bool toastGone(const Side& side) {
        return E2eSession::runUntil([&] { return !callToast(side, 0ms); }, 30s);
    }

    /// Types the start of the contact's name into the main window, goes down to the list and opens the chat
    /// with its Enter, titled with the name. The list filters itself a moment after the last key; an Enter
    /// that came before that went to the search box, so Down selects the row first (the one contact is the
    /// first row, filtered or not). The chat goes to the left or the right half of the screen.
    static std::optional<ShownWindow> openChat(Side& side, const std::string& name, int x) {
        const std::string typed = QString::fromStdString(name.substr(0, 2)).toLower().toStdString();
        if (!side.program.type(*side.main, typed) || !side.program.keys(*side.main, {"Down", "Return"})) {
            return std::nullopt;
        }
        std::optional<ShownWindow> chat = chatWindow(side, name);
        if (chat && testsupport::xdotool(
                        {"windowmove", "--sync", std::to_string(chat->id), std::to_string(x), "520"})) {
            chat = side.program.refreshed(*chat);
        }
        return chat;
    }

    /// Waits until the chat's page holds the text.
    static bool pageShows(const Side& side, const ShownWindow& chat, const QString& text,
                          std::chrono::milliseconds limit = 30s) {
        return E2eSession::runUntil([&] { return side.program.pageText(chat).contains(text); }, limit);
    }
    static bool pageShows(const Side& side, const ShownWindow& chat, const QRegularExpression& text,
                          std::chrono::milliseconds limit = 30s) {
        return E2eSession::runUntil([&] { return side.program.pageText(chat).contains(text); }, limit);
    }

    /// Clicks the chat window's button of that command, laid out by the twin.
    static bool clickButton(const Side& side, const ShownWindow& chat, const e2e::ChatTwin& twin,
                            int command) {
        const QPoint at = twin.centre(command);
        return at.x() >= 0 && side.program.activate(chat) && side.program.click(chat, at);
    }

    /// alice presses "Call" in her chat with bob until her page tells that many calls went out. bob's voice
    /// capability may reach her program a moment after his presence, and after a release the button stays
    /// off until the engine has ended the session: a press on it then is lost. A press that reached the
    /// engine writes its "Calling" line at once, followed in the same moment by "could not be started" when
    /// the engine refused the call; only a call not refused went out. A press is repeated when no line came
    /// or the call was refused.
    bool aliceCallsBob(const ShownWindow& chat, int callsPlaced = 1) {
        e2e::ChatTwin twin("bob@localhost", "Bob", kServiceDomain);
        twin.place(chat.rect.size(), std::nullopt);
        const auto count = [&](const QString& text) { return alice.program.pageText(chat).count(text); };
        const QString calling = QStringLiteral("Calling bob@localhost at");
        const QString refused = QStringLiteral("Call with bob@localhost could not be started at");
        const auto placed = [&] { return count(calling) - count(refused) >= callsPlaced; };
        return E2eSession::runUntil(
            [&] {
                const int pressed = count(calling);
                if (!clickButton(alice, chat, twin, quorvalen::kCommandCall)) {
                    return false;
                }
                E2eSession::runUntil([&] { return count(calling) > pressed; }, 10s);
                return placed();
            },
            60s);
    }

    /// Whether the side's sound server plays something audible (the ring): a second of its sink's monitor,
    /// recorded by parec (ended by the time-out, so its status is not a failure), holds more than silence.
    bool rings(const Side& side) {
        const std::string recorded = dir.file("monitor-" + std::to_string(++recordings) + ".raw");
        testsupport::runCommand({"parec", "--server", side.sounds.server(), "--device",
                                 std::string(testservers::PulseAudioServer::kSinkName) + ".monitor", "--raw",
                                 "--format=s16le", "--rate=8000", "--channels=1"},
                                1s, recorded);
        const std::string bytes = testsupport::readFile(recorded);
        if (bytes.size() < 4000) {
            return false;
        }
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        long long sum = 0;
        for (const int16_t sample : samples) {
            sum += std::abs(static_cast<int>(sample));
        }
        return sum / static_cast<long long>(samples.size()) > 100;
    }

    /// What each side shows and printed, for a failure that leaves no other trace: whether the call was
    /// answered and how it ended are on the chat pages, which windows are up is in the lists.
    std::string sidesNow(const ShownWindow& aliceChat, const ShownWindow& bobChat) {
        return "\nalice's page:\n" + alice.program.pageText(aliceChat).toStdString() + "\nbob's page:\n" +
               bob.program.pageText(bobChat).toStdString() + "\nalice's windows:" + windowList(alice.program) +
               "\nbob's windows:" + windowList(bob.program) + "\nalice's log:\n" + alice.program.log() +
               "\nbob's log:\n" + bob.program.log();
    }

    /// Answers the incoming call at the toast's "Answer".
    static bool answer(const Side& side, const ShownWindow& toast) {
        e2e::CallToastTwin twin("Alice");
        twin.place(toast.rect.size());
        const QRect button = twin.button(quorvalen::kToastAnswer);
        return !button.isEmpty() && side.program.click(toast, button.center());
    }

    /// Waits until the call row's meters of both windows have shown several different pictures. The tones
    /// step between two loudnesses every second, so a meter that follows its sound changes all the time; the
    /// bound holds the whole tone.
    static bool metersMove(const std::vector<std::pair<const ShownWindow*, QRect>>& meters) {
        std::vector<std::set<QByteArray>> seen(meters.size());
        return E2eSession::runUntil(
            [&] {
                bool all = true;
                for (std::size_t i = 0; i < meters.size(); ++i) {
                    const QImage part = pictureOf(*meters[i].first, meters[i].second);
                    seen[i].insert(QByteArray(reinterpret_cast<const char*>(part.constBits()),
                                              static_cast<int>(part.sizeInBytes())));
                    all = all && seen[i].size() >= 3;
                }
                return all;
            },
            60s);
    }

    E2eSession session;
    testsupport::TempDir dir;
    e2e::RelayStandIns relays;
    Side alice{"alice", dir};
    Side bob{"bob", dir};
    int recordings = 0;
    /// How long the programs' calls ring before their engines give up; 0 keeps the programs' minute.
    int ringSeconds = 0;
};

/// Programs whose calls ring for 20 s instead of a minute: a test that waits for the engines to give up
/// sits through that, long enough for it to see the call ring first.
class TwoProgramsShortRingEndToEndTest : public TwoProgramsCallsEndToEndTest {
protected:
    TwoProgramsShortRingEndToEndTest() { ringSeconds = 20; }
};

// alice calls bob from her chat window: bob's program (not his other client) rings with its toast, whose
// buttons show whole; Answer connects the call, both call rows' meters move and the tones cross; alice
// mutes and hangs up, and bob's page tells the call ended by the other side.
TEST_F(TwoProgramsCallsEndToEndTest, AVoiceCallIsAnsweredMutedAndEndedByTheCaller) {
    const std::optional<ShownWindow> aliceChat = openChat(alice, "Bob", 40);
    ASSERT_TRUE(aliceChat) << alice.program.log();
    ASSERT_TRUE(aliceCallsBob(*aliceChat));

    const std::optional<ShownWindow> toast = callToast(bob);
    ASSERT_TRUE(toast) << "bob's program does not ring\n" << session.bob().output();
    EXPECT_EQ(session.bob().output().find("session alice@localhost"), std::string::npos)
        << "the call went to bob's client without voice";
    EXPECT_TRUE(E2eSession::runUntil([&] { return rings(bob); }, 20s)) << "bob's program does not ring";
    // Both buttons lie inside the toast bob's program shows, and its answer row looks like the twin's.
    ASSERT_TRUE(painted(*toast));
    e2e::CallToastTwin toastTwin("Alice");
    toastTwin.place(toast->rect.size());
    for (const int command : {quorvalen::kToastAnswer, quorvalen::kToastIgnore}) {
        const QRect button = toastTwin.button(command);
        EXPECT_FALSE(button.isEmpty()) << command;
        EXPECT_LE(button.right(), toast->rect.width() - 1) << "button " << command << " is cut";
    }
    const QImage shown = ProgramProcess::picture(*toast);
    const QRect row = toastTwin.answerRow();
    EXPECT_LT(differingShare(shown.copy(row), toastTwin.picture().copy(row)), 0.05);
    testsupport::saveScreenshot(shown, QStringLiteral("two_programs_incoming_toast"));
    E2eSession::screenshotScreen(QStringLiteral("two_programs_incoming_screen"));

    ASSERT_TRUE(answer(bob, *toast));
    EXPECT_TRUE(toastGone(bob));
    EXPECT_TRUE(E2eSession::runUntil([&] { return !rings(bob); }, 20s)) << "the ring goes on";
    std::optional<ShownWindow> bobChat = chatWindow(bob, "Alice");
    ASSERT_TRUE(bobChat);
    ASSERT_TRUE(testsupport::xdotool({"windowmove", "--sync", std::to_string(bobChat->id), "660", "520"}));
    bobChat = bob.program.refreshed(*bobChat);
    ASSERT_TRUE(bobChat);
    EXPECT_TRUE(pageShows(bob, *bobChat, QStringLiteral("Incoming call from alice@localhost at")));

    e2e::ChatTwin aliceTwin("bob@localhost", "Bob", kServiceDomain);
    aliceTwin.place(aliceChat->rect.size(), callIn(3, false));
    e2e::ChatTwin bobTwin("alice@localhost", "Alice", kServiceDomain);
    bobTwin.place(bobChat->rect.size(), callIn(3, true));
    EXPECT_TRUE(metersMove({{&*aliceChat, aliceTwin.meters()}, {&*bobChat, bobTwin.meters()}}))
        << "the meters stand still";
    E2eSession::screenshotScreen(QStringLiteral("two_programs_call_meters"));
    EXPECT_TRUE(E2eSession::runUntil(
        [&] { return e2e::fileSize(alice.heard) > 4 * 16000 && e2e::fileSize(bob.heard) > 4 * 16000; }, 40s));

    // Muted, alice's tone no longer reaches bob: from a second after the click on, what bob records holds
    // none.
    const QRect microphone = aliceTwin.callRowItem(1);
    const QImage speaking = pictureOf(*aliceChat, microphone);
    ASSERT_TRUE(clickButton(alice, *aliceChat, aliceTwin, quorvalen::kCommandMute));
    const off_t mutedAt = e2e::fileSize(bob.heard);
    const std::size_t mutedSample = static_cast<std::size_t>(mutedAt - 44) / 2 + 16000;
    EXPECT_TRUE(E2eSession::runUntil([&] { return pictureOf(*aliceChat, microphone) != speaking; }))
        << "the microphone's picture does not show the mute";
    testsupport::saveScreenshot(ProgramProcess::picture(*aliceChat), QStringLiteral("two_programs_muted"));
    EXPECT_TRUE(E2eSession::runUntil([&] { return e2e::fileSize(bob.heard) > mutedAt + 6 * 16000; }, 40s));

    ASSERT_TRUE(clickButton(alice, *aliceChat, aliceTwin, quorvalen::kCommandEndCall));
    const QRegularExpression ended(
        QStringLiteral("Call ended with alice@localhost at [^\\n]+ \\(EndedByRemoteUser\\)"));
    EXPECT_TRUE(pageShows(bob, *bobChat, ended)) << bob.program.pageText(*bobChat).toStdString();
    EXPECT_TRUE(pageShows(alice, *aliceChat, QStringLiteral("Call ended with bob@localhost at")));

    // The recordings are read whole once each end's device has closed them after the release.
    for (const auto& [file, tone, what] :
         {std::tuple{bob.heard, kAliceTone, "alice's tone in what bob heard"},
          std::tuple{alice.heard, kBobTone, "bob's tone in what alice heard"}}) {
        EXPECT_TRUE(E2eSession::runUntil(
            [&, file = file, tone = tone] { return e2e::loudest(file, tone) > e2e::kToneAmplitude / 3; },
            20s))
            << what << ": " << e2e::loudest(file, tone);
    }
    EXPECT_LT(e2e::loudest(bob.heard, kAliceTone, mutedSample), e2e::kToneAmplitude / 20)
        << "alice's tone after she muted";
}

// A call bob never answers rings at his program until the engines give up when its time is over (here 20 s):
// not before, since alice placed it; then alice's page says it was not answered, bob's that he missed it,
// and his toast and ring go.
TEST_F(TwoProgramsShortRingEndToEndTest, ACallNeverAnsweredEndsNotAnswered) {
    const std::optional<ShownWindow> aliceChat = openChat(alice, "Bob", 40);
    ASSERT_TRUE(aliceChat) << alice.program.log();
    const auto placed = std::chrono::steady_clock::now();
    ASSERT_TRUE(aliceCallsBob(*aliceChat));
    ASSERT_TRUE(callToast(bob)) << "bob's program does not ring";
    EXPECT_TRUE(E2eSession::runUntil([&] { return rings(bob); }, 20s));

    EXPECT_TRUE(E2eSession::runUntil([&] { return !callToast(bob, 0ms); }, 120s)) << "the toast stays";
    EXPECT_GE(std::chrono::steady_clock::now() - placed, std::chrono::seconds(ringSeconds))
        << "the call ended before its time";
    EXPECT_TRUE(pageShows(alice, *aliceChat, QStringLiteral("Call with bob@localhost not answered at")));
    EXPECT_TRUE(E2eSession::runUntil([&] { return !rings(bob); }, 20s)) << "the ring goes on";
    const std::optional<ShownWindow> bobChat = openChat(bob, "Alice", 660);
    ASSERT_TRUE(bobChat);
    EXPECT_TRUE(pageShows(bob, *bobChat, QStringLiteral("Call from alice@localhost missed at")));
    E2eSession::screenshotScreen(QStringLiteral("two_programs_not_answered"));
}

// alice hangs up while bob's program rings and calls again at once: the first call's release reaches bob
// (his page tells he missed it) and leaves the second ringing, which Answer connects.
TEST_F(TwoProgramsCallsEndToEndTest, ACallPlacedAgainAtOnceStillRingsAfterTheFirstRelease) {
    const std::optional<ShownWindow> aliceChat = openChat(alice, "Bob", 40);
    ASSERT_TRUE(aliceChat) << alice.program.log();
    ASSERT_TRUE(aliceCallsBob(*aliceChat));
    const std::optional<ShownWindow> first = callToast(bob);
    ASSERT_TRUE(first) << "bob's program does not ring";

    e2e::ChatTwin calling("bob@localhost", "Bob", kServiceDomain);
    calling.place(aliceChat->rect.size(), callIn(1, false));
    ASSERT_TRUE(clickButton(alice, *aliceChat, calling, quorvalen::kCommandEndCall));
    ASSERT_TRUE(aliceCallsBob(*aliceChat, 2)) << alice.program.pageText(*aliceChat).toStdString();

    // The second call's toast is a window of its own.
    const std::optional<ShownWindow> toast =
        bob.program.waitForWindow([&](const ShownWindow& w) { return isToast(w) && w.id != first->id; });
    ASSERT_TRUE(toast) << "the second call does not ring" << windowList(bob.program);
    ASSERT_TRUE(painted(*toast));
    E2eSession::screenshotScreen(QStringLiteral("two_programs_second_call_rings"));

    // Once bob's page tells he missed the first call, the second still rings and Answer in the chat window's
    // call row connects it.
    const std::optional<ShownWindow> bobChat = openChat(bob, "Alice", 660);
    ASSERT_TRUE(bobChat);
    EXPECT_TRUE(pageShows(bob, *bobChat, QStringLiteral("Call from alice@localhost missed at")));
    EXPECT_TRUE(E2eSession::runUntil([&] { return rings(bob); }, 20s)) << "the second call is silent";
    e2e::ChatTwin ringing("alice@localhost", "Alice", kServiceDomain);
    ringing.place(bobChat->rect.size(), callIn(1, true));
    ASSERT_TRUE(clickButton(bob, *bobChat, ringing, quorvalen::kCommandAnswer));
    e2e::ChatTwin bobTwin("alice@localhost", "Alice", kServiceDomain);
    bobTwin.place(bobChat->rect.size(), callIn(3, true));
    EXPECT_TRUE(metersMove({{&*bobChat, bobTwin.meters()}}))
        << "the second call does not connect" << sidesNow(*aliceChat, *bobChat);
}

}  // namespace
