/*
 * Stands in for the connection, the main window and the dialogs, so that connection code can be
 * driven without a server or a screen. The connector makes a connection object for each attempt,
 * keeps it, and hands out a raw pointer; a test reaches the same object through the recorded
 * attempts to see what was sent on it or to call its listener. The host, login panel and dialogs
 * store what they are told in public fields which the test reads afterwards. Nothing here calls a
 * listener by itself, so events arrive only when a test raises them, in the order the test
 * chooses.
 */
#pragma once

#include "app/ConnectionDialogs.h"
#include "app/ConnectionHost.h"
#include "app/LoginPanelView.h"
#include "app/ServiceEndpoints.h"
#include "app/XmppConnectionPort.h"
#include "app/XmppConnector.h"
#include "base/String.h"
#include "xmpp/XmppConnectionSettings.h"

#include <memory>
#include <string>
#include <vector>

/// A connection that records what the controller asked of it.
class FakeConnection : public quorvalen::XmppConnectionPort {
public:
    // Counts every call, including one that sets the same listener again or a null one, so a test
    // can tell a hand-over from no call at all.
    void setListener(quorvalen::FastXmppListener* listener) override {
        this->listener = listener;
        ++listenerSwitches;
    }
    // Only raises the flag: the listener stays set, so a test can still deliver a late event after
    // the stop.
    void stop() override { stopped = true; }
    quorvalen::String getFullJid() const override { return fullJid; }
    quorvalen::String getBareJid() const override { return bareJid; }
    quorvalen::String getPeerFingerprint() const override { return fingerprint; }
    int getShow() const override { return 1; }
    int getPriority() const override { return 100; }
    quorvalen::String getStatusText() const override { return {}; }
    // Increments before use, so each connection hands out "1", "2" and so on, starting again at
    // "1" for the next connection.
    quorvalen::String nextId() override { return quorvalen::String::number(++ids); }
    // Only the kind of call is kept, here and in the senders below; the arguments are dropped.
    // Each reports success, because log returns true.
    bool sendInitialPresence(const quorvalen::String&) override { return log("initialPresence"); }
    bool setPresence(const quorvalen::String&, int, int) override { return log("presence"); }
    bool sendChatMessage(const quorvalen::String&, const quorvalen::String&) override { return log("chat"); }
    bool joinRoomWithPassword(const quorvalen::String&, const quorvalen::String&,
                              const quorvalen::String&) override {
        return log("join");
    }
    bool requestVCard(const quorvalen::String&) override { return log("vcard"); }
    bool requestOwnVCard() override { return log("ownVCard"); }
    quorvalen::String getPhotoHash() const override { return {}; }
    void sendComposing(const quorvalen::String&) override { log("composing"); }
    void sendActive(const quorvalen::String&) override { log("active"); }
    bool sendGroupMessage(const quorvalen::String&, const quorvalen::String&) override { return log("group"); }

    quorvalen::FastXmppListener* listener = nullptr;
    int listenerSwitches = 0;
    bool stopped = false;
    quorvalen::String fullJid = u"alice@example.test/quorvalen1";
    quorvalen::String bareJid = u"alice@example.test";
    quorvalen::String fingerprint;
    // One list for all kinds of sending, so the order between them, such as presence before a
    // join, can be checked.
    std::vector<std::string> sent;
    int ids = 0;

private:
    bool log(const char* what) {
        sent.emplace_back(what);
        return true;
    }
};

/// A connector that makes fake connections and records each attempt.
class FakeConnector : public quorvalen::XmppConnector {
public:
    // The connection pointer does not own; it refers to an object held in the connector's
    // connections.
    struct Attempt {
        quorvalen::String encryption;
        bool rosterLoaded;
        quorvalen::XmppConnectionSettings settings;
        FakeConnection* connection;
    };

    // Keeps only the latest values, and of the endpoints only the STUN host; the counter shows how
    // often it was called.
    void prepareNetwork(bool syslog, const quorvalen::ServiceEndpoints& endpoints) override {
        ++networksPrepared;
        lastSyslog = syslog;
        stunHost = endpoints.stunHost;
    }
    quorvalen::XmppConnectionPort* connect(quorvalen::FastXmppListener* listener,
                                           const quorvalen::String& encryption, bool rosterLoaded,
                                           const quorvalen::XmppConnectionSettings& settings) override {
        // Each connection has its own heap object, so growth of the vector moves the owning
        // pointers and leaves the raw ones handed out earlier valid.
        connections.push_back(std::make_unique<FakeConnection>());
        // Set directly and not through setListener, so listenerSwitches stays 0 until the listener
        // is changed later.
        connections.back()->listener = listener;
        attempts.push_back({encryption, rosterLoaded, settings, connections.back().get()});
        return connections.back().get();
    }
    // Does nothing, so a reaped connection can still be inspected as long as the connector lives.
    void reap(const quorvalen::XmppConnectionPort*) override {}

    // Needs at least one attempt: back() on an empty vector is undefined.
    FakeConnection& last() { return *attempts.back().connection; }

    std::vector<std::unique_ptr<FakeConnection>> connections;
    std::vector<Attempt> attempts;
    int networksPrepared = 0;
    bool lastSyslog = false;
    quorvalen::String stunHost;
};

/// Records the host calls as words, in order.
class RecordingHost : public quorvalen::ConnectionHost {
public:
    void resetSession() override { calls.emplace_back("reset"); }
    // Counted apart from calls, so the number of refreshes does not disturb a comparison of the
    // recorded order.
    void updateStatusPanel() override { ++statusUpdates; }
    void setTrayIcon(int icon) override { trayIcon = icon; }
    void clearSearchText() override { calls.emplace_back("clearSearch"); }
    void onSessionAuthenticated() override { calls.emplace_back("authenticated"); }
    void onSessionReady() override { calls.emplace_back("ready"); }
    void endAllCalls() override { calls.emplace_back("endCalls"); }
    void onLoggedOff() override { calls.emplace_back("loggedOff"); }

    std::vector<std::string> calls;
    int statusUpdates = 0;
    int trayIcon = 0;
};

// Remembers the panel's state as plain flags, starting shown and enabled. The queries return what
// the setters last stored, so code that asks whether the panel is shown sees the effect of its own
// calls.
class FakeLoginPanel : public quorvalen::LoginPanelView {
public:
    void setControlsEnabled(bool enabled) override { controlsEnabled = enabled; }
    void showMessage(const quorvalen::String& text) override { message = text; }
    void showPanel() override { visible = true; }
    void hidePanel() override { visible = false; }
    bool isPanelShown() const override { return visible; }
    void setDebugBoxShown(bool shown) override { debugBox = shown; }
    bool isDebugBoxShown() const override { return debugBox; }

    bool controlsEnabled = true;
    bool visible = true;
    bool debugBox = false;
    quorvalen::String message;
};

/// Answers yes or no as scripted and records what was shown.
class ScriptedDialogs : public quorvalen::ConnectionDialogs {
public:
    void errorBox(const quorvalen::String& text, const quorvalen::String& title) override {
        errors.push_back({text, title});
    }
    // Gives the same answer to each question until the test changes the field; without a script it
    // is no.
    bool askYesNo(const quorvalen::String& text, const quorvalen::String& title) override {
        questions.push_back({text, title});
        return answer;
    }

    struct Box {
        quorvalen::String text;
        quorvalen::String title;
    };
    std::vector<Box> errors;
    std::vector<Box> questions;
    bool answer = false;
};
