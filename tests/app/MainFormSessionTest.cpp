// The controller's seams and session steps: the chat windows' hooks, signing off and on again, the
// workers, the chat page's links and the top panel's hidden spot.
#include "ChatFakes.h"
#include "OwnStatusFixture.h"

#include "app/ChatHookTable.h"
#include "app/ChatWindows.h"
#include "app/WorkerThread.h"
#include "base/XmlDocument.h"

#include <future>
#include <thread>

using namespace quorvalen;

namespace {

/// A chat window that counts its destruction.
class CountedChatWindow : public FakeChatWindow {
public:
    // The counter is held by reference and incremented in the destructor, so it must outlive the
    // window; the fixture owns it.
    CountedChatWindow(RosterElementContainer contact, FakeStacks& stacks, int& destroyed)
        : FakeChatWindow(std::move(contact), stacks), destroyed_(destroyed) {}
    ~CountedChatWindow() override { ++destroyed_; }

private:
    int& destroyed_;
};

/// The status window with a login panel.
class LoginWindow : public StatusWindow {
public:
    // The method is const but hands out a pointer for writing, which is why `login` has to be
    // mutable.
    LoginPanelView* loginPanel() const override { return &login; }
    mutable FakeLoginPanel login;
};

/// The status fixture with a login panel, chat windows that count their destruction and a desktop opener
/// that records what it was given.
class MainFormSessionTest : public OwnStatusFixture {
protected:
    // Fills `adjustServices` without building the form. Each test calls `make()` itself, so the
    // factories have to be in place before then.
    void SetUp() override {
        OwnStatusFixture::SetUp();
        adjustServices = [this](MainFormServices& s) {
            s.makeMainWindow = [this](MainWindowListener&, LoginPanelListener&) {
                auto made = std::make_unique<LoginWindow>();
                // Both pointers only observe: the window is moved to the form, and they are valid
                // no longer than it is.
                window = made.get();
                login = &made->login;
                return std::unique_ptr<MainWindowView>(std::move(made));
            };
            s.makeChatWindow = [this](const RosterElementContainer& contact, ChatViewListener&) {
                auto made = std::make_unique<CountedChatWindow>(contact, stacks, destroyedWindows);
                // Entries are not removed when a window is destroyed. After a sign-off the old
                // pointers still count as windows made, but must not be dereferenced.
                windows.push_back(made.get());
                return std::unique_ptr<ChatWindowView>(std::move(made));
            };
            s.openWebOrMailUrl = [this](const String& url) { opened.push_back(url.toUtf8()); };
        };
    }

    /// bob in the roster, then a message from one of his resources.
    void bobWrites(const char16_t* text) {
        // The roster goes first so that the message finds bob as a known contact. Both slots only
        // post, and the loop below runs them in that order.
        form->onXmppRoster(XmlDocument(String(u"<iq type='result'><query xmlns='jabber:iq:roster'>"
                                              u"<item jid='bob@example.test' name='Bob' subscription='both'/>"
                                              u"</query></iq>")));
        form->onXmppMessage(u"bob@example.test/laptop", text);
        while (queue.runPending() > 0) {
        }
    }

    static RosterElementContainer element(const char16_t* jid, int network) {
        RosterElementContainer made(new RosterElement);
        made->jid = jid;
        made->name = jid;
        made->network = network;
        return made;
    }

    FakeStacks stacks;
    std::vector<CountedChatWindow*> windows;
    int destroyedWindows = 0;
    FakeLoginPanel* login = nullptr;
    std::vector<std::string> opened;
};

TEST_F(MainFormSessionTest, ChatWindowsReachTheHooksTheConcernsFill) {
    make();
    signIn();
    // The test keeps these containers for its whole length, since the views and the hooks below
    // work with raw pointers to the elements. Text sent to the element with network -1 goes to the
    // bot hook.
    const RosterElementContainer room = element(u"den@muc.example.test", 1);
    const RosterElementContainer bot = element(u"service@quorvalen.example", -1);
    ChatWindowView* roomView = form->chats().getChatView(room.get());
    ChatWindowView* botView = form->chats().getChatView(bot.get());
    ASSERT_NE(roomView, nullptr);
    ASSERT_NE(botView, nullptr);

    // Before any concern filled them, the hooks do nothing and no call keeps a window flashing.
    roomView->setFlashing(true);
    form->onChatActivated(roomView);
    // Activation stops the flashing unless `onCallKeepsFlashing` answers true. With the hook empty
    // the answer counts as false, so the flag set above is cleared; the same steps further down
    // keep it.
    EXPECT_FALSE(roomView->isFlashing());
    form->onChatSend(botView, u"#stun");
    form->onChatClose(roomView);

    std::vector<std::string> calls;
    ChatHookTable& hooks = form->chatHooks();
    hooks.onBotCommand = [&](ChatWindowView& view, const String& text) {
        calls.push_back("bot " + view.contact()->jid.toUtf8() + " " + text.toUtf8());
    };
    // `onEndCall` and `onRoomWindowClosed` both answer a closing room window. The expected list
    // fixes their order: the call ends before the room is told.
    hooks.onRoomWindowClosed = [&](const String& jid) { calls.push_back("room closed " + jid.toUtf8()); };
    hooks.onEndCall = [&](RosterElement* e) { calls.push_back("end call " + e->jid.toUtf8()); };
    hooks.onCallKeepsFlashing = [&](const RosterElement* e) { return e == room.get(); };

    roomView->setFlashing(true);
    form->onChatActivated(roomView);
    EXPECT_TRUE(roomView->isFlashing());
    form->onChatSend(botView, u"#stun");
    form->onChatClose(roomView);
    EXPECT_EQ(calls, (std::vector<std::string>{"bot service@quorvalen.example #stun",
                                               "end call den@muc.example.test",
                                               "room closed den@muc.example.test"}));
}

TEST_F(MainFormSessionTest, AWorkersResultArrivesOnTheUiThreadAndTheMinuteDeletesItOnceEnded) {
    make();
    signIn();
    // The worker takes this owner's token by value and posts its result under it, so the worker
    // needs no pointer to the receiver.
    CallOwner receiver;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // A default thread id equals that of no running thread, so the later comparison can succeed
    // only if the posted call has run.
    std::thread::id ranOn;
    String result;
    auto worker = std::make_unique<WorkerThread>([&queue = queue, token = receiver.token(), released, &ranOn,
                                                  &result] {
        // Holds the worker until the test sets the promise, which guarantees that it is still
        // running when the first minute passes.
        released.wait();
        queue.post(token, "Test::rpcFound", [&ranOn, &result](const String& found) {
            ranOn = std::this_thread::get_id();
            result = found;
        }, String(u"192.0.2.10:5223"));
    });
    // Taken before ownership moves to the form's workers, so that the test can still wait for the
    // thread.
    Thread* running = worker.get();
    form->workers().addWorker(std::move(worker));
    auto quick = std::make_unique<WorkerThread>([] {});
    Thread* ended = quick.get();
    form->workers().addWorker(std::move(quick));
    ASSERT_EQ(form->workers().size(), 2u);
    // The quick worker must have ended before the clock moves, or the housekeeping would rightly
    // keep it. The time limit turns a hang into a failure.
    ASSERT_TRUE(ended->wait(std::chrono::seconds(20)));

    source->advance(60000);
    ASSERT_EQ(form->workers().size(), 1u);  // the running one stays
    EXPECT_EQ(form->connection(), &connection);

    release.set_value();
    ASSERT_TRUE(running->wait(std::chrono::seconds(20)));
    EXPECT_TRUE(result.isEmpty());  // nothing of the worker's ran on its own thread
    // Runs the posted call on this thread, so `ranOn` becomes the test's own id.
    queue.runPending();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(result, String(u"192.0.2.10:5223"));
    source->advance(60000);
    EXPECT_EQ(form->workers().size(), 0u);
    // The same minute timer also reaps connections, and the current one has to survive both
    // rounds.
    EXPECT_EQ(form->connection(), &connection);
}

TEST_F(MainFormSessionTest, SigningOffDestroysTheChatWindowsAndStopsTheBlinking) {
    make();
    signIn();
    bobWrites(u"hello");
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_TRUE(form->blinking());  // the window is in the background
    // Timer 123 runs while something blinks. A message to a background window starts it, and
    // signing off has to stop it as well as clear `blinking()`.
    ASSERT_TRUE(form->timer(123).isRunning());

    form->connectionControl().logOff();
    EXPECT_EQ(destroyedWindows, 1);
    EXPECT_TRUE(form->chats().views().empty());
    EXPECT_FALSE(form->blinking());
    EXPECT_FALSE(form->timer(123).isRunning());
    EXPECT_EQ(window->trayIcons.back(), 313);

    // Signed in again, bob writes: one window, for the contact of the new session.
    signIn();
    bobWrites(u"again");
    ASSERT_EQ(form->chats().views().size(), 1u);
    ASSERT_EQ(windows.size(), 2u);
    // Signing off dropped the old roster, so bob is a new element now. Comparing with the current
    // contact shows that the second window is not tied to the freed one.
    EXPECT_EQ(windows[1]->contact(), form->contacts().at(u"bob@example.test").get());
    EXPECT_EQ(windows[1]->peerJid(), String(u"bob@example.test/laptop"));
    EXPECT_TRUE(windows[1]->flashing);
}

TEST_F(MainFormSessionTest, ANewSessionForgetsThePeersResourcesAndMarksTheOwnVCardAsAskedFor) {
    make();
    signIn();
    // Signing in puts an entry for the own JID in the map, which counts as having asked for the
    // vCard even before a hash is known.
    EXPECT_EQ(form->vcardHashes_.count(u"alice@example.test"), 1u);
    bobWrites(u"hello");
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->peerJid(), String(u"bob@example.test/laptop"));

    // The connection broke and a new one signed in: messages go to the bare JID until bob writes again.
    form->connectionControl().rpcOnXmppError(-1);
    form->connectionControl().rpcOnXmppConnect();
    EXPECT_TRUE(windows[0]->peerJid().isEmpty());
    EXPECT_EQ(windows[0]->targetJid(), String(u"bob@example.test"));

    // A hash the own vCard already gave is kept.
    form->vcardHashes_[u"alice@example.test"] = u"0123456789abcdef0123456789abcdef01234567";
    // Getting ready marks the own vCard again, but must not replace a hash that is already stored.
    form->connectionControl().rpcOnXmppReady();
    EXPECT_EQ(form->vcardHashes_.at(u"alice@example.test"), String(u"0123456789abcdef0123456789abcdef01234567"));
}

TEST_F(MainFormSessionTest, TheOtherConcernsTakeTheirStepsOfTheSessionInOrder) {
    make();
    std::vector<std::string> steps;
    SessionHooks& hooks = form->sessionHooks();
    // Builds a hook that appends its name. The pointer is copied, which is enough because the
    // names are string literals and live for the whole program.
    const auto note = [&steps](const char* step) { return [&steps, step] { steps.push_back(step); }; };
    hooks.showRoomsOffline = note("rooms offline");
    hooks.rejoinRooms = note("rejoin rooms");
    hooks.endAllCalls = note("end calls");
    hooks.hideDialPad = note("hide dial pad");
    hooks.closeDiscovery = note("close discovery");
    hooks.forgetRooms = note("forget rooms");
    signIn();
    form->connectionControl().logOff();
    // Signing in produces the first two steps: rooms go offline at the connect and are rejoined
    // once ready. Logging off produces the other four, with the calls ended first and the rooms
    // forgotten last.
    EXPECT_EQ(steps, (std::vector<std::string>{"rooms offline", "rejoin rooms", "end calls", "hide dial pad",
                                               "close discovery", "forget rooms"}));
}

TEST_F(MainFormSessionTest, TheHiddenSpotTogglesTheDebugBoxOnlyWhileTheLoginPanelIsShown) {
    make();
    ASSERT_TRUE(login->visible);
    ASSERT_FALSE(login->debugBox);
    // Each press of button 55405 flips the box while the panel is visible: off, on, off. After the
    // sign-in hides the panel, the same press leaves it off.
    form->onMainButton(55405, Rect{});
    EXPECT_TRUE(login->debugBox);
    form->onMainButton(55405, Rect{});
    EXPECT_FALSE(login->debugBox);

    signIn();
    ASSERT_FALSE(login->visible);
    form->onMainButton(55405, Rect{});
    EXPECT_FALSE(login->debugBox);
}

TEST_F(MainFormSessionTest, OnlyWebAndMailLinksOpenAndRoomLinksGoToTheRooms) {
    make();
    signIn();
    bobWrites(u"hello");
    std::vector<std::string> rooms;
    form->chatHooks().onRoomLink = [&rooms](const String& jid) { rooms.push_back(jid.toUtf8()); };
    // The first three open outside, the next two go to the room hook, and the rest reach neither.
    // Schemes match in either case, as `HTTP:` and `CONFERENCE:` show, while the room's JID keeps
    // its own case: `Den@` stays `Den@`.
    const std::vector<std::string> links = {
        "https://127.0.0.1:8443/page?a=1",
        "HTTP://example.test/",
        "mailto:bob@example.test",
        "conference:Den@conference.example.test",
        "CONFERENCE:den@conference.example.test",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.test/x",
        "xmpp:bob@example.test",
        "no scheme at all",
        "",
    };
    for (const std::string& link : links) {
        // The click is reported as coming from bob's window, which is why bob has to write before
        // the loop.
        form->onChatLinkClicked(windows[0], String::fromUtf8(link));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://127.0.0.1:8443/page?a=1", "HTTP://example.test/",
                                                "mailto:bob@example.test"}));
    EXPECT_EQ(rooms, (std::vector<std::string>{"Den@conference.example.test", "den@conference.example.test"}));
}

}  // namespace
