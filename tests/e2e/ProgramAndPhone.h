#pragma once

#include "e2e/CallAudio.h"
#include "e2e/CallCliPhone.h"
#include "e2e/E2eSession.h"
#include "e2e/EngineLogTail.h"
#include "e2e/RelayStandIns.h"
#include "e2e/RunningProgram.h"

#include "app/CallStates.h"
#include "app/ChatWindows.h"
#include "app/RosterElement.h"
#include "base/String.h"
#include "data/Settings.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextDocument>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifndef CALL_CLI
#error "CALL_CLI must name the call-cli program"
#endif
#ifndef RELAY_STANDIN
#error "RELAY_STANDIN must name the relay stand-in"
#endif
#ifndef MEDIA_PLUGIN
#error "MEDIA_PLUGIN must name the call's media plug-in"
#endif

namespace e2e {

/// The centre of the row's button of that command, or (-1, -1) when it shows none.
inline QPoint centreOf(quorvalen::ButtonsPanel* panel, int command) {
    for (quorvalen::Button* button : panel->getButtons()) {
        if (button->commandId == command && button->rect.width() > 0) {
            return button->rect.toQRect().center();
        }
    }
    return QPoint(-1, -1);
}

/// Clicks the row's button of that command; false when it shows none.
inline bool click(quorvalen::ButtonsPanel* panel, int command) {
    const QPoint at = centreOf(panel, command);
    if (at.x() < 0) {
        return false;
    }
    QTest::mouseClick(panel, Qt::LeftButton, {}, at);
    return true;
}

/// A call between the program as alice (in this process, its media on 127.0.0.2, a tone file as its
/// microphone) and bob's call-cli, over Prosody, with the relay stand-ins as the service's STUN and relay
/// servers. alice and bob are each other's contacts; bob is also signed in from the slixmpp peer, which
/// takes no calls.
class ProgramAndPhoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.start([](testservers::ProsodyServer& server) {
            return server.writeRoster("alice", {{"bob@localhost", "Bob"}}) &&
                   server.writeRoster("bob", {{"alice@localhost", "Alice"}});
        })) << session.failure();
        session.saveAliceAccount();
        // The engine's log, sent to the session's closed log port, is kept here for a failed test to print.
        quorvalen::settings().syslogDebugX = true;
        quorvalen::saveSettings();
        ASSERT_TRUE(relays.start(RELAY_STANDIN, dir)) << relays.failure();
        E2eSession::writeEndpoints(relays.endpointLines());
        aliceTone = dir.file("alice-tone.wav");
        ASSERT_TRUE(writeTone(aliceTone, 1000, 30));
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cout << "The program's call engine, last lines:\n"
                      << engineLog.text() << "bob's call engine, last lines:\n"
                      << bob.engineLogTail() << std::flush;
        }
    }

    /// Signs the program in as alice, its camera as QUORVALEN_CALL_CAMERA names it ("pattern", or a folder of
    /// V4L2 devices). Its microphone is the tone and its loudspeaker a WAV file in the test's folder, or with
    /// soundFiles false the sound server's devices (the one PULSE_SERVER names).
    void startAlice(const std::string& camera, bool soundFiles = true) {
        const std::string playback = dir.file("alice-heard.wav");
        environment = {
            std::make_shared<testsupport::ScopedEnv>("QUORVALEN_MEDIA_PLUGIN", MEDIA_PLUGIN),
            std::make_shared<testsupport::ScopedEnv>("QUORVALEN_CALL_CAPTURE",
                                                     soundFiles ? aliceTone.c_str() : nullptr),
            std::make_shared<testsupport::ScopedEnv>("QUORVALEN_CALL_PLAYBACK",
                                                     soundFiles ? playback.c_str() : nullptr),
            std::make_shared<testsupport::ScopedEnv>("QUORVALEN_CALL_BIND", "127.0.0.2"),
            std::make_shared<testsupport::ScopedEnv>("QUORVALEN_CALL_CAMERA", camera.c_str()),
        };
        program = std::make_unique<RunningProgram>();
        ASSERT_TRUE(E2eSession::runUntil([&] { return program->ready(); }, std::chrono::seconds(60)))
            << "alice did not sign in";
    }
    std::string aliceJid() const { return program->form().connection()->getFullJid().toUtf8(); }

    quorvalen::RosterElement* bobContact() const {
        return program->form().chats().findContact(u"bob@localhost");
    }
    quorvalen::ChatView* bobWindow() const {
        return dynamic_cast<quorvalen::ChatView*>(program->form().chats().findChatView(bobContact()));
    }
    /// The state of bob's call, -1 without one.
    int callState() const {
        const auto call = program->form().callStates().callOf(bobContact());
        return call ? call->state : -1;
    }
    QString pageText() const { return bobWindow()->page()->document()->toPlainText(); }

    E2eSession session;
    testsupport::TempDir dir;
    RelayStandIns relays;
    std::string aliceTone;
    CallCliPhone bob{CALL_CLI, dir};
    std::vector<std::shared_ptr<testsupport::ScopedEnv>> environment;
    EngineLogTail engineLog;
    std::unique_ptr<RunningProgram> program;
};

}  // namespace e2e
