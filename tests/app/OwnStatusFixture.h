/*
 * Test doubles and a gtest fixture that let a test run the real controller without a window system
 * or a network. The fixture fills a set of services with its own queue, timers, clocks and fakes,
 * then builds the form from them. Calls from the controller end up as counters, stored values or
 * text lines in the fakes, which a test reads back afterwards. A test calls make() first and then
 * signIn(), since signing in goes through the form that make() creates.
 */
#pragma once

#include "app/CallQueue.h"
#include "app/MainForm.h"
#include "app/StatusPanelView.h"
#include "app/XmppConnectionPort.h"
#include "app/XmppConnector.h"
#include "data/Settings.h"
#include "support/StringPrinter.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/ManualTimerSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// A status panel that keeps what the controller gave it.
class RecordingStatusPanel : public quorvalen::StatusPanelView {
public:
    void setListener(quorvalen::StatusPanelListener* l) override { listener = l; }
    void setState(const quorvalen::StatusPanelState& s) override {
        // The latest state replaces the one before, while the counter goes up even when both are
        // equal, so a test can tell a repeated update from no update.
        state = s;
        ++updates;
    }
    void editStatusMessage() override { ++edits; }

    // Not owned, and null until the controller registers itself; a test can call through it to act
    // as the user of the panel.
    quorvalen::StatusPanelListener* listener = nullptr;
    quorvalen::StatusPanelState state;
    int updates = 0;
    int edits = 0;
};

/// A main window with a status panel, a settable rectangle and a tray icon.
class StatusWindow : public quorvalen::MainWindowView {
public:
    quorvalen::Rect windowRect() const override { return rect; }
    void setWindowRect(const quorvalen::Rect& r) override { rect = r; }
    // The point is ignored: every position lies on a screen with the same work area as the primary
    // one.
    quorvalen::Rect workAreaAt(int, int) const override { return workArea; }
    quorvalen::Rect primaryWorkArea() const override { return workArea; }
    void showWindow() override {}
    void hideWindow() override {}
    void minimizeWindow() override {}
    bool isWindowShown() const override { return true; }
    void setFace(Face) override {}
    // Keeps the ids in call order, repeats included, so the last entry is the icon now set; the
    // text is dropped.
    bool setTrayIcon(int id, const quorvalen::String&) override {
        trayIcons.push_back(id);
        return true;
    }
    void removeTrayIcon() override {}
    bool isTrayIconShown() const override { return true; }
    int showTrayMenu(const quorvalen::Vector<quorvalen::TrayMenuItem>&) override { return 0; }
    void showWindowStacks() override {}
    // Only counts the call. The object itself lives on until its owner releases it, so the counter
    // can still be read after the call.
    void destroyWindow() override { ++destroyed; }
    quorvalen::StatusPanelView* statusPanel() const override { return &panel; }

    quorvalen::Rect rect;
    /// Every screen's work area.
    quorvalen::Rect workArea{0, 0, 1024, 768};
    int destroyed = 0;
    std::vector<int> trayIcons;
    // Mutable because statusPanel() is const but hands out a pointer through which the controller
    // changes the panel.
    mutable RecordingStatusPanel panel;
};

/// A connection that keeps the own presence as the engine does and records every request as a line.
class StatusConnection : public quorvalen::XmppConnectionPort {
public:
    void setListener(quorvalen::FastXmppListener*) override {}
    void stop() override {}
    quorvalen::String getFullJid() const override { return u"alice@example.test/q1"; }
    quorvalen::String getBareJid() const override { return u"alice@example.test"; }
    quorvalen::String getPeerFingerprint() const override { return {}; }
    // Gives back what the last setPresence() stored, or the initial 1 before any such call.
    int getShow() const override { return show; }
    int getPriority() const override { return 100; }
    quorvalen::String getStatusText() const override { return text; }
    // The same id for every request, so ids cannot tell two requests apart here.
    quorvalen::String nextId() override { return u"1"; }
    bool sendInitialPresence(const quorvalen::String&) override { return true; }
    // Stores the show value and text, so the getters agree with the last request, then logs it:
    // show 1, text "Hi" and priority 100 give "presence 1 'Hi' 100". The priority is only logged;
    // getPriority() stays at 100.
    bool setPresence(const quorvalen::String& t, int s, int priority) override {
        show = s;
        text = t;
        sent.push_back("presence " + std::to_string(s) + " '" + t.toUtf8() + "' " + std::to_string(priority));
        return true;
    }
    bool sendChatMessage(const quorvalen::String&, const quorvalen::String&) override { return true; }
    // The password is left out of the logged line, so a test cannot check it through the log.
    bool joinRoomWithPassword(const quorvalen::String& room, const quorvalen::String& nick,
                              const quorvalen::String&) override {
        sent.push_back("join " + room.toUtf8() + "/" + nick.toUtf8());
        return true;
    }
    bool leaveRoom(const quorvalen::String& room, const quorvalen::String& nick) override {
        sent.push_back("leave " + room.toUtf8() + "/" + nick.toUtf8());
        return true;
    }
    bool requestVCard(const quorvalen::String&) override { return true; }
    bool requestOwnVCard() override { return true; }
    void sendComposing(const quorvalen::String&) override {}
    void sendActive(const quorvalen::String&) override {}
    bool sendGroupMessage(const quorvalen::String&, const quorvalen::String&) override { return true; }
    quorvalen::Vector<quorvalen::String> getDefaultStatusList() const override { return defaultList; }
    quorvalen::Vector<quorvalen::String> getDndStatusList() const override { return dndList; }
    bool sendRaw(const quorvalen::String& t) override {
        sent.push_back("raw '" + t.toUtf8() + "'");
        return true;
    }
    bool sendPresenceTo(const quorvalen::String& jid) override {
        sent.push_back("presence to " + jid.toUtf8());
        return true;
    }
    bool addContactNamed(const quorvalen::String& jid, const quorvalen::String& name) override {
        sent.push_back("add " + jid.toUtf8() + " '" + name.toUtf8() + "'");
        return true;
    }
    bool sendServiceCommand(const quorvalen::String& jid, const quorvalen::String& body) override {
        sent.push_back("command " + jid.toUtf8() + " " + body.toUtf8());
        return true;
    }

    int show = 1;
    quorvalen::String text;
    quorvalen::Vector<quorvalen::String> defaultList;
    quorvalen::Vector<quorvalen::String> dndList;
    // One log for all kinds of request, so the order between, say, a join and a presence can be
    // checked too. Requests whose methods just return true leave no line.
    std::vector<std::string> sent;
};

/// Hands the controller the test's connection for every attempt.
class OneConnectionConnector : public quorvalen::XmppConnector {
public:
    // Keeps a reference, so the connection has to outlive this connector.
    explicit OneConnectionConnector(quorvalen::XmppConnectionPort& c) : connection(c) {}
    void prepareNetwork(bool, const quorvalen::ServiceEndpoints&) override {}
    // Each attempt gets the same object, so its presence, text and log carry over from one
    // connection to the next.
    quorvalen::XmppConnectionPort* connect(quorvalen::FastXmppListener*, const quorvalen::String&, bool,
                                           const quorvalen::XmppConnectionSettings&) override {
        return &connection;
    }
    // Nothing to free: the connection belongs to the test and is used again for the next attempt.
    void reap(const quorvalen::XmppConnectionPort*) override {}
    ZConnection* network() const override { return networkObject; }
    quorvalen::XmppConnectionPort& connection;
    /// The shared network object the controller is handed; none unless a test sets one.
    ZConnection* networkObject = nullptr;
};

/// The controller with a recording window and connection, a timer source, a steady clock, an idle time, a
/// wall clock moved by hand, and the English texts it shows.
class OwnStatusFixture : public ::testing::Test {
protected:
    // Fills in the account only. The form is not built here, so a test can still change settings
    // or services before it calls make().
    void SetUp() override {
        settings.account = u"Jabber";
        settings.username = u"alice@example.test";
    }
    void make() {
        quorvalen::MainFormServices s;
        s.queue = &queue;
        s.timers = &registry;
        s.settings = &settings;
        s.langString = [](int n) { return english(n); };
        s.makeMainWindow = [this](quorvalen::MainWindowListener&, quorvalen::LoginPanelListener&) {
            auto w = std::make_unique<StatusWindow>();
            // The raw pointer is taken before the move below, which leaves w empty; it lets the
            // test reach the window after ownership has passed on.
            window = w.get();
            return std::unique_ptr<quorvalen::MainWindowView>(std::move(w));
        };
        s.connector = &connector;
        // The clocks read the fixture's members at each call, so a test moves time by assigning to
        // them, even after the form exists.
        s.clock = [this] { return steadyNow; };
        s.idleTime = [this] { return idle; };
        s.localTime = [this] { return wallClock; };
        s.saveSettings = [this] {
            ++saves;
            return 0;
        };
        // Runs after all defaults are set and before the form is built, so a test can replace any
        // of them.
        if (adjustServices) {
            adjustServices(s);
        }
        form = std::make_unique<quorvalen::MainForm>(s);
    }
    /// Signs in and brings the connection to ready.
    void signIn() {
        // Plays the stages of a connection in order by calling the handlers directly, with no
        // network behind them.
        form->connectionControl().startConnection();
        form->connectionControl().rpcOnXmppOpenConnection();
        form->connectionControl().rpcOnXmppConnect();
        form->connectionControl().rpcOnXmppReady();
        // Drops what signing in itself sent, so the log holds only what the test causes
        // afterwards.
        connection.sent.clear();
    }
    // Needs the window that make() supplies; before that the pointer is null.
    const quorvalen::StatusPanelState& panel() const { return window->panel.state; }

    static quorvalen::String english(int n) {
        static const std::map<int, const char16_t*> texts = {
            {96, u"Custom message"}, {109, u"Sign In"},        {157, u"Sign out"},         {196, u"Connecting"},
            {213, u"Loading contacts"}, {251, u"Online"},      {252, u"Free for chat"},    {253, u"Do Not Disturb"},
            {254, u"Away"},          {255, u"Not available"},  {388, u"Available"},        {389, u"Busy"},
            {416, u"Invisible"},     {430, u"Authorizing"},    {510, u"Offline"},          {551, u"Reconnecting"},
        };
        const auto it = texts.find(n);
        // A number missing from the table gives "?", so an unlisted text shows up in a comparison
        // instead of failing the lookup.
        return it != texts.end() ? quorvalen::String(it->second) : quorvalen::String(u"?");
    }

    quorvalen::CallQueue queue;
    // Owned by the registry declared next, which takes it in a unique_ptr; this pointer stays for
    // the test to drive the timers and must not be deleted. It has to be declared before the
    // registry, whose initializer reads it.
    ManualTimerSource* source = new ManualTimerSource;
    quorvalen::CommonTimerRegistry registry{std::unique_ptr<quorvalen::TimerSource>(source)};
    quorvalen::Settings settings;
    StatusConnection connection;
    // Declared after the connection it refers to.
    OneConnectionConnector connector{connection};
    std::chrono::steady_clock::time_point steadyNow{std::chrono::hours(1)};
    std::chrono::milliseconds idle{0};
    std::int64_t wallClock = 1'800'000'000;
    int saves = 0;
    /// Changes the services before the controller is made.
    std::function<void(quorvalen::MainFormServices&)> adjustServices;
    // Not owned, and valid only as long as the window handed over in make() exists.
    StatusWindow* window = nullptr;
    // Declared last, so it is destroyed first, while the queue, timers, settings and connector it
    // was given pointers to are still alive.
    std::unique_ptr<quorvalen::MainForm> form;
};
