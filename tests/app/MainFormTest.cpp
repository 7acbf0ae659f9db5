/*
 * Drives the controller through its life: construction, sign-in, window and tray commands, calls,
 * sign-out and teardown. The main window, connection and call manager fakes write to one shared
 * log, so a test can check the order of steps across them. Connection events enter through the
 * listener and mostly wait in the queue until a test drains it, while time moves only when the
 * manual timer source is advanced. The form works with raw pointers to what the tests supply, so a
 * connection must outlive the form or be detached from it first. The last tests cover a reporting
 * thread during teardown and the cost of a roster batch.
 */
#include "app/CallManagerPort.h"
#include "app/CallQueue.h"
#include "app/ContactListView.h"
#include "app/MainForm.h"
#include "app/OwnStatus.h"
#include "app/XmppConnectionPort.h"
#include "app/XmppConnector.h"
#include "base/XmlDocument.h"
#include "data/Settings.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/ManualTimerSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

using Log = std::vector<std::string>;

/// A main window that records what the controller asks of it.
class FakeMainWindowView : public MainWindowView {
public:
    // The log is held by reference and written even in the destructor, so it must outlive the
    // window. The fixture's log does.
    explicit FakeMainWindowView(Log& log) : log_(log) {}
    ~FakeMainWindowView() override { log_.push_back("view destroyed"); }

    Rect windowRect() const override { return rect; }
    void setWindowRect(const Rect& r) override {
        rect = r;
        log_.push_back("place");
    }
    // A point outside the second screen gets the primary area, even if it lies on neither. For
    // example (1100, 100) falls in the second screen, which starts at x 1024.
    Rect workAreaAt(int x, int y) const override { return second.contains(x, y) ? second : workArea; }
    Rect primaryWorkArea() const override { return workArea; }
    void showWindow() override {
        shown = true;
        log_.push_back("show window");
    }
    void hideWindow() override {
        shown = false;
        log_.push_back("hide window");
    }
    void minimizeWindow() override { log_.push_back("minimize window"); }
    bool isWindowShown() const override { return shown; }
    void setFace(Face f) override { face = f; }
    // The id and tooltip are kept even when `trayPresent` is false and the call reports failure.
    // `isTrayIconShown()` therefore needs both a non-zero id and a present tray.
    bool setTrayIcon(int id, const String& tooltip) override {
        trayId = id;
        trayTooltip = tooltip;
        return trayPresent;
    }
    void removeTrayIcon() override {
        trayId = 0;
        log_.push_back("remove tray icon");
    }
    bool isTrayIconShown() const override { return trayId != 0 && trayPresent; }
    // Returns at once with the answer set beforehand; 0 stands for a menu closed without a choice.
    int showTrayMenu(const Vector<TrayMenuItem>& items) override {
        menuShown = items;
        return menuAnswer;
    }
    void showWindowStacks() override { log_.push_back("show stacks"); }
    void destroyWindow() override { log_.push_back("destroy window"); }
    LoginPanelView* loginPanel() const override { return panel; }
    ContactListView* contactListView() const override { return list; }

    Rect rect;
    Rect workArea{0, 0, 1024, 768};
    Rect second{1024, 0, 2048, 768};
    bool shown = false;
    // Starts as a face other than the one expected after construction, so a test can tell that the
    // form has set it.
    Face face = Face::Online;
    int trayId = 0;
    String trayTooltip;
    bool trayPresent = true;
    Vector<TrayMenuItem> menuShown;
    int menuAnswer = 0;
    LoginPanelView* panel = nullptr;
    ContactListView* list = nullptr;

private:
    Log& log_;
};

/// A login panel that records what connection control shows in it.
class FakeLoginPanel : public LoginPanelView {
public:
    // Controls start enabled and the panel starts shown, as before a sign-in. A change in either
    // flag is therefore the work of connection control.
    void setControlsEnabled(bool on) override { enabled = on; }
    void showMessage(const String& text) override { message = text; }
    void showPanel() override { shown = true; }
    void hidePanel() override { shown = false; }
    bool isPanelShown() const override { return shown; }
    void setDebugBoxShown(bool) override {}
    bool isDebugBoxShown() const override { return false; }
    bool enabled = true;
    bool shown = true;
    String message;
};

/// A connection that records being detached and stopped.
/// A connection whose senders do nothing: the controller's other concerns use them, nothing here does.
class QuietConnection : public XmppConnectionPort {
public:
    String getFullJid() const override { return {}; }
    String getBareJid() const override { return {}; }
    String getPeerFingerprint() const override { return {}; }
    int getShow() const override { return 1; }
    int getPriority() const override { return 0; }
    String getStatusText() const override { return {}; }
    // The empty id is what later appears as `id=''` in the expected terminate stanza.
    String nextId() override { return {}; }
    bool sendInitialPresence(const String&) override { return true; }
    bool setPresence(const String&, int, int) override { return true; }
    bool sendChatMessage(const String&, const String&) override { return true; }
    bool joinRoomWithPassword(const String&, const String&, const String&) override { return true; }
    bool requestVCard(const String&) override { return true; }
    bool requestOwnVCard() override { return true; }
    String getPhotoHash() const override { return {}; }
    void sendComposing(const String&) override {}
    void sendActive(const String&) override {}
    bool sendGroupMessage(const String&, const String&) override { return true; }
};

class FakeConnection : public QuietConnection {
public:
    explicit FakeConnection(Log& log) : log_(log) {}
    // Null and non-null listeners are logged differently, because the order of detaching and
    // stopping is what the teardown tests compare.
    void setListener(FastXmppListener* l) override {
        listener = l;
        log_.push_back(l == nullptr ? "connection listener null" : "connection listener set");
    }
    void stop() override { log_.push_back("connection stop"); }
    // Public so that a test can play the connection and call the slots on whoever is attached.
    FastXmppListener* listener = nullptr;

private:
    Log& log_;
};

/// A connection that also records what is written to it and the limits put on its writes.
class WritingConnection : public FakeConnection {
public:
    // The base keeps its own log reference private, so this class stores a second one to the same
    // log. Their lines therefore interleave in true order.
    explicit WritingConnection(Log& log) : FakeConnection(log), log_(log) {}
    bool sendRaw(const String& text) override {
        log_.push_back("write " + text.toUtf8());
        return true;
    }
    void limitWrites(std::chrono::milliseconds bound) override {
        log_.push_back("writes limited to " + std::to_string(bound.count()) + " ms");
    }

private:
    Log& log_;
};

// Stands for the call engine. It reports back through the `CallEvents` it was made with, which
// must outlive it.
class FakeCallManager : public NullCallManager {
public:
    FakeCallManager(Log& log, CallEvents& events) : log_(log), events_(events) {}
    void stop() override { log_.push_back("call manager stop"); }
    int accept(const String& sessionId, const String&) override {
        log_.push_back("accept " + sessionId.toUtf8());
        return 1;
    }
    /// As the engine hangs up: its terminate is handed over at once, on the caller's thread, and the
    /// release follows.
    int terminate(const String& sessionId) override {
        log_.push_back("terminate " + sessionId.toUtf8());
        // This callback and the release both happen before `terminate` returns, so the code that
        // ends a call is re-entered while it is still inside it.
        events_.sendIqSet(u"bob@example.org/desk",
                          String(u"<session type='terminate' id='") + sessionId + u"'/>");
        events_.onReleased(sessionId, u"bob@example.org/desk", 0, 0);
        return 1;
    }
    bool call(const String& peer, const String& codec) override {
        log_.push_back("call " + peer.toUtf8() + " " + codec.toUtf8());
        return true;
    }
    bool onSession(const XmlElement& iq) override {
        log_.push_back("session " + iq.attribute("id").toUtf8());
        return true;
    }

private:
    Log& log_;
    CallEvents& events_;
};

/// Hands the controller the connection a test prepared, as the engine's connector would a new one.
class HandingConnector : public XmppConnector {
public:
    // A test must set `next` before anything connects, since `connect` dereferences it without a
    // check. Ownership stays with the test.
    void prepareNetwork(bool, const ServiceEndpoints&) override {}
    XmppConnectionPort* connect(FastXmppListener* listener, const String&, bool,
                                const XmppConnectionSettings&) override {
        // The listener is attached before the connection is returned, so the test can report
        // events as soon as the form has it.
        next->setListener(listener);
        return next;
    }
    // Records the connection that the form wants spared; null means that it has none.
    void reap(const XmppConnectionPort* current) override { reaped.push_back(current); }
    XmppConnectionPort* next = nullptr;
    std::vector<const XmppConnectionPort*> reaped;
};

class MainFormTest : public ::testing::Test {
protected:
    // Builds a new set at each call, so a test can alter the result or the fixture's fields before
    // the form is made. Changes to `trayPresent` or `list` after that do not reach an existing
    // window.
    MainFormServices services() {
        MainFormServices s;
        s.queue = &queue;
        s.timers = &registry;
        s.settings = &settings;
        s.langString = [](int n) { return n == 45 ? String(u"Exit") : String(u"?"); };
        s.makeMainWindow = [this](MainWindowListener&, LoginPanelListener&) -> std::unique_ptr<MainWindowView> {
            auto v = std::make_unique<FakeMainWindowView>(log);
            v->trayPresent = trayPresent;
            v->panel = &panel;
            v->list = list;
            // Points at the latest window, which the form owns. It dangles once that form is
            // destroyed.
            view = v.get();
            return v;
        };
        s.makeCallManager = [this](CallEvents& events) {
            return std::make_unique<FakeCallManager>(log, events);
        };
        s.connector = &connector;
        return s;
    }
    void SetUp() override { settings.account = u"Jabber"; }
    std::unique_ptr<MainForm> make() { return std::make_unique<MainForm>(services()); }
    /// Makes the form's connection control take that connection as its current one.
    static void attach(MainForm& form, XmppConnectionPort& connection, HandingConnector& through) {
        // Has to come first, because `createConnection()` asks the connector for the connection at
        // once.
        through.next = &connection;
        form.connectionControl().createConnection();
    }

    Log log;
    CallQueue queue;
    // The registry takes ownership, and this pointer stays behind for moving the time. It must be
    // declared before the registry, whose initializer reads it.
    ManualTimerSource* source = new ManualTimerSource;
    CommonTimerRegistry registry{std::unique_ptr<TimerSource>(source)};
    Settings settings;
    HandingConnector connector;
    FakeLoginPanel panel;
    FakeMainWindowView* view = nullptr;
    ContactListView* list = nullptr;
    bool trayPresent = true;
};

TEST_F(MainFormTest, ConstructionPlacesTheHiddenWindowSetsTheOfflineTrayIconAndStartsFourTimers) {
    auto form = make();
    ASSERT_TRUE(form->hasMainWindow());
    // A window of 260 by 450 centred in the 1024 by 768 work area: (1024 - 260) / 2 = 382 and (768
    // - 450) / 2 = 159. The same rectangle is written to the settings.
    EXPECT_EQ(view->rect, (Rect{382, 159, 642, 609}));
    EXPECT_EQ(settings.mainWindowRect, (WindowRect{382, 159, 642, 609}));
    EXPECT_FALSE(view->shown);
    EXPECT_EQ(view->face, MainWindowView::Face::LoggedOff);
    EXPECT_EQ(view->trayId, 313);
    EXPECT_EQ(view->trayTooltip, String(u"Quorvalen"));
    EXPECT_EQ(form->connectionState(), -1);

    // Timer numbers with their periods in milliseconds: one second, one minute, fifteen minutes
    // and ninety seconds.
    const std::pair<int, int> repeating[] = {{126, 1000}, {130, 60000}, {128, 900000}, {129, 90000}};
    for (const auto& [number, every] : repeating) {
        EXPECT_TRUE(form->timer(number).isRunning()) << number;
        EXPECT_EQ(form->timer(number).repeat(), every) << number;
        EXPECT_EQ(form->timer(number).number(), number);
    }
    for (int idle : {121, 122, 123, 127, 132}) {
        EXPECT_FALSE(form->timer(idle).isRunning()) << idle;
    }
    // The registry holds running timers only, so the five idle ones are not counted.
    EXPECT_EQ(registry.size(), 4u);
}

TEST_F(MainFormTest, SessionIqsGoToTheCallEngineAndTheCallCommandPlacesACall) {
    FakeConnection connection(log);  // the connector's, outliving the form
    connector.next = &connection;
    auto form = make();
    form->onXmppSession(XmlDocument(String(u"<iq type='set' id='q7'><session xmlns='x'/></iq>")));
    // No drain is needed: unlike the slots that post, this one passes the stanza to the engine
    // before it returns.
    EXPECT_EQ(log.back(), "session q7");
    RosterElement* bob = form->findOrCreateContact(u"bob@example.org");
    // The resource and the voice flag are set by hand in place of a presence. The call is placed
    // to the full JID, not the bare one.
    bob->fullJid = u"bob@example.org/desk";
    bob->voice = true;
    // Not signed in: the call is refused before it reaches the engine.
    form->onContactCommand(bob, 55002);
    EXPECT_EQ(form->callStates().callOf(bob), std::nullopt);
    form->onSignInRequested();
    // The sign-in made the connector attach the form, so the listener is valid here. The drain
    // then lets the posted event bring the state to ready.
    connection.listener->onXmppReady();
    queue.drain();
    ASSERT_EQ(form->connectionState(), ConnectionControl::kReady);
    form->onContactCommand(bob, 55002);
    EXPECT_EQ(log.back(), "call bob@example.org/desk PCMY");
    ASSERT_TRUE(form->callStates().callOf(bob).has_value());
    // The call is tracked from the moment it is placed, before the engine has reported any session
    // for it.
    EXPECT_EQ(form->callStates().callOf(bob)->state, 1);
    form->onContactCommand(bob, 55018);
    EXPECT_EQ(form->callStates().callOf(bob), std::nullopt) << "ended before the engine made its session";
}

TEST_F(MainFormTest, OnlyARememberedAccountSignsInAtConstruction) {
    struct Case {
        const char16_t* username;
        const char16_t* password;
        bool remember;
        bool signsIn;
    };
    // Signing in without being asked takes a user name, a password and the remember flag together.
    // The last three rows each lack one of them.
    const Case cases[] = {
        {u"alice@example.org", u"secret", true, true},
        {u"alice@example.org", u"secret", false, false},
        {u"alice@example.org", u"", true, false},
        {u"", u"secret", true, false},
    };
    for (const Case& c : cases) {
        settings.username = String(c.username);
        settings.password = String(c.password);
        settings.rememberPassword = c.remember;
        // Declared inside the loop but before the form, so in every round the form is gone before
        // its connection.
        FakeConnection connection(log);
        connector.next = &connection;
        auto form = make();
        EXPECT_EQ(form->connection() == &connection, c.signsIn) << c.remember;
        EXPECT_EQ(connection.listener == form.get(), c.signsIn);
        EXPECT_EQ(form->connectionState(), c.signsIn ? ConnectionControl::kConnecting : ConnectionControl::kOffline);
        EXPECT_EQ(view->trayId, c.signsIn ? 312 : 313);
        EXPECT_EQ(panel.enabled, !c.signsIn);
        form.reset();
        // The panel is shared by all rounds, and a sign-in leaves its controls disabled, so the
        // next round needs a new one.
        panel = FakeLoginPanel();
    }
}

TEST_F(MainFormTest, TheConnectionsEventsReachConnectionControlThroughTheForm) {
    FakeConnection connection(log);  // the connector's, outliving the form
    connector.next = &connection;
    auto form = make();
    form->onSignInRequested();
    ASSERT_EQ(form->connection(), &connection);
    EXPECT_FALSE(panel.enabled);
    // The slots run on the connection's thread and only post; the handlers run when the queue is drained.
    connection.listener->onXmppReady();
    // The state must not have moved yet. A change here would mean that the handler ran inside the
    // slot, on the connection's thread.
    EXPECT_EQ(form->connectionState(), ConnectionControl::kConnecting);
    queue.drain();
    EXPECT_EQ(form->connectionState(), ConnectionControl::kReady);
    EXPECT_FALSE(panel.shown);
    EXPECT_EQ(view->face, MainWindowView::Face::Online);

    connection.listener->onXmppAuthFailed();
    queue.drain();
    // A refused login is treated as a sign-off, not as a failure to retry: the panel returns with
    // a message, and the connection loses its listener.
    EXPECT_TRUE(form->loggedOff());
    EXPECT_EQ(form->connectionState(), ConnectionControl::kOffline);
    EXPECT_TRUE(panel.shown);
    EXPECT_TRUE(panel.enabled);
    EXPECT_FALSE(panel.message.isEmpty());
    EXPECT_EQ(view->face, MainWindowView::Face::LoggedOff);
    EXPECT_EQ(view->trayId, 313);
    EXPECT_EQ(connection.listener, nullptr);
}

TEST_F(MainFormTest, TheMinuteTimerReapsRetiredConnectionsSparingTheCurrentOne) {
    FakeConnection connection(log);
    auto form = make();
    attach(*form, connection, connector);
    source->advance(60000);
    // One minute brings one reap, which is given the current connection as the one to spare. After
    // the sign-off there is none, so the second reap gets null.
    ASSERT_EQ(connector.reaped.size(), 1u);
    EXPECT_EQ(connector.reaped[0], &connection);
    form->signOff();
    source->advance(60000);
    ASSERT_EQ(connector.reaped.size(), 2u);
    EXPECT_EQ(connector.reaped[1], nullptr);
}

TEST_F(MainFormTest, ASavedRectangleOnASecondScreenIsKept) {
    // The rectangle lies wholly to the right of the primary screen, which ends at x 1024. It is
    // kept because the second screen's work area contains it; otherwise the window would be
    // centred as on a first start.
    settings.mainWindowRect = WindowRect{1100, 100, 1360, 550};
    auto form = make();
    EXPECT_EQ(view->rect, (Rect{1100, 100, 1360, 550}));
}

TEST_F(MainFormTest, WithoutAWindowNothingStartsAndTeardownIsSafe) {
    MainFormServices s = services();
    // A factory may return null, and the form must then do without a window instead of failing.
    s.makeMainWindow = [](MainWindowListener&, LoginPanelListener&) { return std::unique_ptr<MainWindowView>(); };
    auto form = std::make_unique<MainForm>(s);
    EXPECT_FALSE(form->hasMainWindow());
    EXPECT_EQ(registry.size(), 0u);
    // Window and tray events may still arrive, and their handlers have to cope with the missing
    // window.
    form->onTrayIconClicked(true);
    form->onMainWindowCloseRequested();
    form.reset();
    // With no window there is no tray icon to remove, and no connection was made, so the call
    // manager is all that teardown has to stop.
    EXPECT_EQ(log, (Log{"call manager stop"}));
}

TEST_F(MainFormTest, MovesRestartTheOneShotSaveTimer) {
    auto form = make();
    // The delay is 1000 ms. The move at 900 restarts it, so it still runs at 1800 and ends at
    // 1900. Without the restart it would have ended at 1000.
    form->onMainWindowMoved();
    source->advance(900);
    form->onMainWindowMoved();  // restarts from zero
    EXPECT_TRUE(form->timer(121).isRunning());
    EXPECT_EQ(form->timer(121).delay(), 1000);
    EXPECT_EQ(form->timer(121).repeat(), 0);
    source->advance(900);
    EXPECT_TRUE(form->timer(121).isRunning());
    source->advance(100);
    EXPECT_FALSE(form->timer(121).isRunning());
}

TEST_F(MainFormTest, CloseHidesWhileTheTrayIconIsShownAndMinimisesOtherwise) {
    for (bool present : {true, false}) {
        log.clear();
        // Must be set before `make()`, because the factory copies it into the new window.
        trayPresent = present;
        auto form = make();
        view->shown = true;
        form->onMainWindowCloseRequested();
        // Hiding is allowed only while a tray icon is there to bring the window back. Without one,
        // the window is minimised and stays reachable.
        EXPECT_EQ(log.back(), present ? "hide window" : "minimize window");
    }
}

TEST_F(MainFormTest, ATrayClickShowsEveryStackThenTheMainWindow) {
    auto form = make();
    log.clear();
    form->onTrayIconClicked(true);
    EXPECT_EQ(log, (Log{"show stacks", "show window"}));
}

TEST_F(MainFormTest, TheTrayMenuRunsOnlyAChosenCommandInRange) {
    struct Case {
        int answer;
        bool exits;
    };
    // Besides no choice and the two real commands, the table tries one number below the range,
    // 55100, and one above it, 55131. Neither may act, and About must not end the program.
    const Case cases[] = {{0, false}, {55101, false}, {55102, true}, {55131, false}, {55100, false}};
    for (const Case& c : cases) {
        log.clear();
        auto form = make();
        FakeConnection connection(log);
        attach(*form, connection, connector);
        view->menuAnswer = c.answer;
        form->onTrayIconClicked(false);

        ASSERT_EQ(view->menuShown.size(), 3u);
        EXPECT_EQ(view->menuShown[0].text, String(u"About..."));
        EXPECT_EQ(view->menuShown[0].command, 55101);
        // The middle entry carries command 0, the same number as no choice, so it cannot run
        // anything.
        EXPECT_EQ(view->menuShown[1].command, 0);
        EXPECT_EQ(view->menuShown[2].text, String(u"Exit"));
        EXPECT_EQ(view->menuShown[2].command, 55102);
        const bool destroyed = std::find(log.begin(), log.end(), "destroy window") != log.end();
        EXPECT_EQ(destroyed, c.exits) << c.answer;
        EXPECT_EQ(connection.listener == nullptr, c.exits) << c.answer;
        // The connection was declared after the form and would be destroyed first. In the rounds
        // that do not exit the form is still attached to it, so the form has to go now.
        form.reset();
    }
}

TEST_F(MainFormTest, ExitDetachesAndStopsTheConnectionBeforeTheWindowGoes) {
    auto form = make();
    FakeConnection connection(log);
    attach(*form, connection, connector);
    EXPECT_EQ(connection.listener, form.get());
    // Drops what construction and attaching wrote, so the comparison below covers the exit alone.
    log.clear();
    form->runCommand(MainForm::kCommandExit);
    // The listener goes before the stop, so nothing that the connection reports while stopping can
    // reach the form. The window is destroyed last.
    EXPECT_EQ(log,
              (Log{"connection listener null", "connection stop", "remove tray icon", "destroy window"}));
    EXPECT_TRUE(form->loggedOff());
}

// A call running when the user signs out or exits: the engine hands its terminate over while the call ends,
// and it is written before the stream closes (not left queued for a pass that would find the stream
// closed); the writes from the terminate to the stream's end wait for a dead server no longer than a
// bound.
TEST_F(MainFormTest, SignOutAndExitWriteTheCallsTerminateBeforeTheStreamCloses) {
    for (const bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "Exit" : "Sign out");
        log.clear();
        WritingConnection connection(log);
        connector.next = &connection;
        auto form = make();
        form->onSignInRequested();
        connection.listener->onXmppReady();
        queue.drain();
        // This only posts the incoming call. The drain must run before the contact and its call
        // can be found.
        form->calls().onIncomingCall(u"s1", u"bob@example.org/desk", false);
        queue.drain();
        RosterElement* bob = form->chats().findContact(u"bob@example.org");
        ASSERT_NE(bob, nullptr);
        form->onContactCommand(bob, 55019);
        // Command 55019 accepts the waiting call and moves it to state 2, which gives the sign-out
        // a running call to end.
        ASSERT_EQ(form->callStates().callOf(bob)->state, 2);
        log.clear();

        if (exit) {
            form->runCommand(MainForm::kCommandExit);
        } else {
            form->onStatusCommand(kStatusSignOut, String());
        }
        // Runs whatever was left queued. A terminate that had been posted instead of written at
        // once would turn up after the stop and break the expected order.
        queue.runPending();
        Log connectionSteps;
        for (const std::string& line : log) {
            // Drops the tray and window lines, in which exit and sign-out differ, so one expected
            // list serves both. The prefix "write" also matches the "writes limited" lines.
            if (line.rfind("write", 0) == 0 || line.rfind("connection", 0) == 0 ||
                line.rfind("terminate", 0) == 0) {
                connectionSteps.push_back(line);
            }
        }
        const std::string limit =
            "writes limited to " + std::to_string(ConnectionControl::kClosingWrites.count()) + " ms";
        // The limit is set twice: before the call ends, so that it covers the terminate, and again
        // just before the connection stops.
        EXPECT_EQ(connectionSteps,
                  (Log{limit, "terminate s1",
                       "write <iq xmlns='jabber:client' id='' type='set' to='bob@example.org/desk'><session "
                       "type='terminate' id='s1'/></iq>",
                       "connection listener null", limit, "connection stop"}));
        EXPECT_TRUE(form->loggedOff());
        form.reset();
    }
}

TEST_F(MainFormTest, ALaterStartShowsTheHiddenWindowOrEndsTheProgram) {
    auto form = make();
    form->onMainWindowCloseRequested();
    EXPECT_FALSE(view->shown);
    form->bringToFront();
    EXPECT_TRUE(view->shown);
    log.clear();
    form->runExitCommand();
    // No connection was ever made, so the exit consists of the tray and window steps alone.
    EXPECT_EQ(log, (Log{"remove tray icon", "destroy window"}));
}

TEST_F(MainFormTest, CaptionDragsSnapAndMoveTheWindowThemselves) {
    auto form = make();
    view->rect = Rect{100, 100, 360, 550};
    EXPECT_FALSE(form->onCaptionDrag(-120, -500));
    // The move alone would put the corner at (100 - 120, 100 - 500) = (-20, -400). Both
    // coordinates are held at 0, and the size of 260 by 450 is kept.
    EXPECT_EQ(view->rect, (Rect{0, 0, 260, 450}));
    log.clear();
    // Already at the edges: a small drag past them is held, and nothing moves.
    EXPECT_FALSE(form->onCaptionDrag(-10, -10));
    // An empty log means that `setWindowRect` was not called at all, not merely called with the
    // same place.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(form->onCaptionDrag(-40, 5));
    // A drag of 40 past the left edge is enough to break free, where 10 was held, so the window
    // may leave the screen on that side.
    EXPECT_EQ(view->rect, (Rect{-40, 5, 220, 455}));
}

TEST_F(MainFormTest, TeardownDetachesTheEnginesBeforeAnythingElse) {
    auto form = make();
    FakeConnection connection(log);
    attach(*form, connection, connector);
    log.clear();
    // Explicit because the connection was declared later than the form and would otherwise be
    // destroyed before it, while still attached.
    form.reset();
    EXPECT_EQ(log, (Log{"connection listener null", "connection stop", "call manager stop",
                        "remove tray icon", "view destroyed"}));
    // The four repeating timers must leave the registry with the form, or a later tick would call
    // into a freed object.
    EXPECT_EQ(registry.size(), 0u);
}

/// A connection whose thread keeps reporting to its listener, under the lock that `setListener` takes, as
/// `FastXmpp` does.
class ReportingConnection : public QuietConnection {
public:
    // Joins the thread first. Destroying a `std::thread` that is still joinable would end the
    // program.
    ~ReportingConnection() override { finish(); }
    void start() {
        thread_ = std::thread([this] {
            while (!done_) {
                // Held for one whole round, both slot calls included. `setListener` takes the same
                // lock, so once it has returned with null no call is in progress and none can
                // follow.
                std::lock_guard lock(mutex_);
                if (listener_ != nullptr) {
                    listener_->onXmppError(0);
                    listener_->onXmppPresence(XmlElement());
                }
                // Counts rounds even without a listener, which lets the test see that the thread
                // went on after the form was gone.
                ++reports;
            }
        });
    }
    // May be called twice, as the test and the destructor both do: after the first join the thread
    // is no longer joinable.
    void finish() {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    void setListener(FastXmppListener* listener) override {
        std::lock_guard lock(mutex_);
        listener_ = listener;
    }
    void stop() override {}
    // Atomic because the test reads it without the lock while the thread increments it.
    std::atomic<long> reports{0};

private:
    std::mutex mutex_;
    FastXmppListener* listener_ = nullptr;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST_F(MainFormTest, AnEngineThreadReportingDuringTeardownReachesNothingAfterwards) {
    // Declared before the form so that it outlives it; the thread has to keep running through the
    // teardown and beyond.
    ReportingConnection connection;
    auto form = make();
    attach(*form, connection, connector);
    connection.start();
    // One deadline for both waits. If the thread stalls, the loops end after ten seconds and the
    // final count fails, instead of the test hanging.
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Waits until the thread is demonstrably reporting to the form, so that the teardown happens
    // in the middle of its work.
    while (connection.reports < 1000 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    form.reset();  // ASan reports any call into the freed controller
    // Read after the teardown, so the next 1000 rounds all take place with the form already
    // destroyed.
    const long after = connection.reports;
    while (connection.reports < after + 1000 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    connection.finish();
    EXPECT_GE(connection.reports, after + 1000);
}

/// A contact list that counts rows and refills.
class CountingContactList : public ContactListView {
public:
    void setListener(ContactListListener* l) override { listener = l; }
    void addContact(RosterElement*, bool refillNow) override {
        ++adds;
        // Marks the list as due for a refill. The form can ask `changed()` after a pass and refill
        // once, and `refill()` clears the mark.
        changedFlag = true;
        refills += refillNow ? 1 : 0;
    }
    void removeContact(RosterElement*, bool) override {}
    void updateContact(RosterElement*, bool) override {}
    void queueChange(RosterElement*, int) override {}
    void clear() override { changedFlag = true; }
    void refill() override {
        ++refills;
        changedFlag = false;
    }
    bool changed() const override { return changedFlag; }
    int selection() const override { return -1; }
    void setOptions(bool offline, bool, bool, bool) override { showOffline = offline; }
    void setGoogleWording(bool) override {}
    void clearSelection() override {}
    void setFilter(const String&) override {}
    bool isListShown() const override { return true; }

    ContactListListener* listener = nullptr;
    int adds = 0;
    int refills = 0;
    bool changedFlag = false;
    bool showOffline = false;
};

TEST_F(MainFormTest, ARosterBatchCostsTheContactListOneRefillPerPass) {
    CountingContactList contactList;
    // Has to be set before `make()`, since the factory hands it to the window and the form
    // attaches itself as listener during construction.
    list = &contactList;
    settings.showOffline = true;
    FakeConnection connection(log);
    auto form = make();
    EXPECT_EQ(contactList.listener, form.get());
    EXPECT_TRUE(contactList.showOffline);
    attach(*form, connection, connector);

    connection.listener->onXmppRoster(XmlDocument(String(
        u"<iq type='result'><query xmlns='jabber:iq:roster'><item jid='a@example.test' subscription='both'/>"
        u"<item jid='b@example.test' subscription='both'/><item jid='c@example.test' subscription='both'/>"
        u"</query></iq>")));
    queue.drain();  // the merge, which posts one refresh per contact
    EXPECT_EQ(form->contacts().size(), 3u);
    // `drain()` runs what was queued when it began, not what those calls post. The merge has
    // filled the contacts, but the rows wait for the next pass.
    EXPECT_EQ(contactList.adds, 0);
    queue.drain();  // the refreshes: rows added without refilling, then one refill after the pass
    EXPECT_EQ(contactList.adds, 3);
    // Three adds and one refill show that the refreshes passed false for `refillNow`; refilling
    // with every row would have counted at least three.
    EXPECT_EQ(contactList.refills, 1);
    form.reset();
}

}  // namespace
