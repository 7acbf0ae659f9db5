/*
 * Checks what the main form does as time passes, without waiting for real time. A test builds the
 * form with make(), brings it online with signIn() where that matters, and then moves a simulated
 * clock with source->advance(), given in milliseconds, so that due timers run inside that call.
 * Results are read back from recorders such as connection.sent, window->trayIcons and saves, which
 * are often cleared first so that a check sees one step only. The idle time and wallClock are set
 * by hand and do not move with the timer source.
 */
#include "ChatFakes.h"
#include "OwnStatusFixture.h"

#include "app/ChatBlinkTarget.h"
#include "app/WebPageView.h"

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

using MainFormTimersTest = OwnStatusFixture;

/// A chat window that records the blink phases it was shown.
class FakeChatView : public ChatBlinkTarget {
public:
    bool isFlashing() const override { return flashing; }
    void setFlashing(bool flash) override { flashing = flash; }
    void showBlinkPhase(bool on) override { phases.push_back(on); }
    bool flashing = false;
    // Holds one entry for each phase shown, in order, so its length also tells how many ticks
    // reached this chat.
    std::vector<bool> phases;
};

TEST_F(MainFormTimersTest, FiveIdleMinutesTurnAvailableBusyAndChattyAwayUntilTheNextInput) {
    make();
    signIn();
    // Each round ends with fresh input, so the next one starts with auto-away off again. Clearing
    // the sent list makes the away presence entry 0 and the return presence entry 1.
    for (int show : {1, 2, 4}) {
        connection.show = show;
        connection.text = u"Meeting";
        connection.sent.clear();
        idle = 300000ms;  // not yet more than five minutes
        source->advance(1000);
        EXPECT_TRUE(connection.sent.empty()) << show;
        idle = 300001ms;
        source->advance(1000);
        EXPECT_TRUE(form->autoAway());
        EXPECT_EQ(connection.sent, std::vector<std::string>{"presence 3 '' 100"}) << show;
        EXPECT_EQ(panel().statusText, String(u"Away"));
        idle = 400000ms;
        source->advance(1000);  // still idle: nothing more
        EXPECT_EQ(connection.sent.size(), 1u);
        // The away presence carried an empty text, so coming back has to send both the earlier
        // show value and "Meeting" again; for show 2 that is "presence 2 'Meeting' 100".
        idle = 20ms;
        source->advance(1000);
        EXPECT_FALSE(form->autoAway());
        ASSERT_EQ(connection.sent.size(), 2u);
        EXPECT_EQ(connection.sent[1], "presence " + std::to_string(show) + " 'Meeting' 100");
        EXPECT_EQ(panel().statusText, String(u"Meeting"));
    }
    // These show values stay as they are even after an hour without input. The loop above left the
    // idle time at 20 ms, so auto-away is off when this one starts.
    for (int show : {3, 5, 6}) {
        connection.show = show;
        connection.sent.clear();
        idle = 3600000ms;
        source->advance(1000);
        EXPECT_FALSE(form->autoAway()) << show;
        EXPECT_TRUE(connection.sent.empty()) << show;
    }
}

TEST_F(MainFormTimersTest, IdleTimeCountsOnlyWhileSignedIn) {
    make();
    idle = 3600000ms;
    // The connection is only started here, signIn() is not called, so an hour of idle time must
    // neither set auto-away nor send a presence.
    form->connectionControl().startConnection();
    source->advance(5000);
    EXPECT_FALSE(form->autoAway());
    EXPECT_TRUE(connection.sent.empty());
}

TEST_F(MainFormTimersTest, BlinkingAlternatesFlashingChatsAndTheTrayUntilNoneFlashes) {
    make();
    FakeChatView quiet;
    FakeChatView unread;
    // The list is handed out with a null entry on purpose: the blink tick has to skip it, just as
    // setChatFlashing() ignores a null chat.
    form->timerHooks().chatViews = [&] { return Vector<ChatBlinkTarget*>{&quiet, &unread, nullptr}; };
    form->setChatFlashing(nullptr, true);
    EXPECT_FALSE(form->blinking());

    form->setChatFlashing(&unread, true);
    ASSERT_TRUE(form->blinking());
    EXPECT_TRUE(unread.flashing);
    EXPECT_EQ(form->timer(123).repeat(), 530);
    // Drops the icons set up to now, so that the list holds exactly one icon for each of the three
    // ticks that follow.
    window->trayIcons.clear();
    source->advance(530 * 3);
    EXPECT_EQ(unread.phases, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(quiet.phases.empty());
    EXPECT_EQ(window->trayIcons, (std::vector<int>{312, 313, 312}));

    // A second chat starting to flash joins the running blink without restarting it.
    form->setChatFlashing(&quiet, true);
    // This is the fourth tick, and the phases so far were on, off, on. The newcomer therefore sees
    // "off" first; a restarted blink would have shown it "on".
    source->advance(530);
    EXPECT_EQ(quiet.phases, std::vector<bool>{false});

    form->setChatFlashing(&unread, false);
    form->setChatFlashing(&quiet, false);
    window->trayIcons.clear();
    // The stop happens on the next tick, not when the last flag is cleared. That tick puts icon
    // 312 back and shows no phase, so the count for the first chat stays at 4.
    source->advance(530);
    EXPECT_FALSE(form->blinking());
    EXPECT_FALSE(form->timer(123).isRunning());
    EXPECT_EQ(window->trayIcons, std::vector<int>{312});
    EXPECT_EQ(unread.phases.size(), 4u);

    // A new sign-in clears the blinking with its timer.
    form->setChatFlashing(&unread, true);
    ASSERT_TRUE(form->timer(123).isRunning());
    form->connectionControl().startConnection();
    EXPECT_FALSE(form->blinking());
    EXPECT_FALSE(form->timer(123).isRunning());
}

TEST_F(MainFormTimersTest, AMessageToAWindowInTheBackgroundMakesItBlink) {
    FakeStacks stacks;
    std::vector<FakeChatWindow*> windows;
    // Has to be set before make(), which builds the form with the adjusted services.
    adjustServices = [&](MainFormServices& s) {
        s.makeChatWindow = [&](const RosterElementContainer& contact, ChatViewListener&) {
            auto made = std::make_unique<FakeChatWindow>(contact, stacks);
            // The form receives the owning pointer; the list keeps a plain one for looking at the
            // window later.
            windows.push_back(made.get());
            return std::unique_ptr<ChatWindowView>(std::move(made));
        };
    };
    make();
    signIn();
    form->onXmppMessage(u"example.test", u"Welcome");
    // Runs the queued work; the chat window is looked for only after this.
    queue.drain();
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_TRUE(windows[0]->flashing);
    ASSERT_TRUE(form->blinking());
    window->trayIcons.clear();
    source->advance(530 * 2);
    EXPECT_EQ(windows[0]->blinkPhases, (std::vector<bool>{true, false}));
    EXPECT_EQ(window->trayIcons, (std::vector<int>{312, 313}));
}

TEST_F(MainFormTimersTest, TheWebPageWindowIsRaisedTenMillisecondsAfterItWasOpened) {
    struct RaiseCounter : WebPageView {
        bool show(const String&, const String&, const Rect&) override { return true; }
        HtmlResult navigate(const String&, bool) override { return HtmlResult::Ok; }
        void stop() override {}
        bool isComplete() const override { return true; }
        void raise() override { ++raised; }
        void back() override {}
        void refresh() override {}
        bool isShown() const override { return true; }
        int raised = 0;
    } page;
    adjustServices = [&](MainFormServices& s) { s.webPage = &page; };
    make();
    form->raiseWebViewSoon();
    // Stops one millisecond short, so the next step of 1 ms shows that the raise comes at 10 ms
    // and not earlier.
    source->advance(9);
    EXPECT_EQ(page.raised, 0);
    source->advance(1);
    EXPECT_EQ(page.raised, 1);
}

TEST_F(MainFormTimersTest, MovesWithinASecondSaveThePlaceOnceASecondAfterTheLast) {
    make();
    // Moves happen at 0, 300 and 600 ms, and each restarts the wait. The loop ends at 900 ms, so
    // 699 more reach 1599 with nothing saved, and the save comes at 1600, a full second after the
    // last move, with the last left edge, 120.
    for (int i = 0; i < 3; ++i) {
        window->rect = Rect{100 + i * 10, 100, 360, 550};
        form->onMainWindowMoved();
        source->advance(300);
    }
    EXPECT_EQ(saves, 0);
    source->advance(699);
    EXPECT_EQ(saves, 0);
    source->advance(1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(settings.mainWindowRect, (WindowRect{120, 100, 360, 550}));

    // Unchanged or empty: nothing is written.
    form->onMainWindowMoved();
    source->advance(1000);
    window->rect = Rect{};
    form->onMainWindowMoved();
    source->advance(1000);
    EXPECT_EQ(saves, 1);
}

/// What was sent to the service's bot (the keep-alives left out).
std::vector<std::string> toTheBot(const std::vector<std::string>& sent) {
    std::vector<std::string> out;
    for (const std::string& line : sent) {
        // Both kinds of line expected for the bot contain this text, while a keep-alive is just
        // "raw ' '". Without the filter, the keep-alives sent during each 900 s step would break
        // the exact comparisons.
        if (line.find("service@") != std::string::npos) {
            out.push_back(line);
        }
    }
    return out;
}

TEST_F(MainFormTimersTest, TheServiceHearsOfOwnServiceAccountsOnlyAndMypageEveryFourHours) {
    make();
    signIn();
    source->advance(900000);  // a Jabber account
    EXPECT_TRUE(toTheBot(connection.sent).empty());

    settings.account = u"Quorvalen";
    const std::string presence = "presence to service@quorvalen.example/Halvermoss";
    const std::string mypage = "command service@quorvalen.example mypage";
    // The account is looked at on each tick, so the change takes effect without a new sign-in. No
    // "mypage" has been sent yet, so this tick asks for it at once.
    source->advance(900000);
    EXPECT_EQ(toTheBot(connection.sent), (std::vector<std::string>{presence, mypage}));

    // Each step gives the seconds added to the wall clock and whether "mypage" is due. The first
    // two add up to 900 + 13500 = 14400, which is not enough; one more second is. A clock set back
    // asks at once and restarts the count, so the last step, with no time gone, sends the presence
    // only.
    const std::pair<std::int64_t, bool> steps[] = {
        {900, false},     // a quarter of an hour later: the presence only
        {13500, false},   // 14400 s since "mypage": not more
        {1, true},        // 14401 s
        {-3600, true},    // the clock went back
        {0, false},
    };
    for (const auto& [move, asks] : steps) {
        wallClock += move;
        connection.sent.clear();
        source->advance(900000);
        const std::vector<std::string> expected =
            asks ? std::vector<std::string>{presence, mypage} : std::vector<std::string>{presence};
        EXPECT_EQ(toTheBot(connection.sent), expected) << move;
    }

    form->connectionControl().rpcOnXmppError(-1);  // no longer ready: silent
    connection.sent.clear();
    // Takes the wall clock past the four hours, so "mypage" would be due and only the lost
    // connection explains the silence.
    wallClock += 20000;
    source->advance(900000);
    EXPECT_TRUE(toTheBot(connection.sent).empty());
}

TEST_F(MainFormTimersTest, TheKeepAliveIsASpaceEveryNinetySecondsWhileReady) {
    make();
    // A full period passes while signed out and must add no space; the single entry expected below
    // belongs to the second period.
    source->advance(90000);
    signIn();
    source->advance(90000);
    EXPECT_EQ(connection.sent, std::vector<std::string>{"raw ' '"});
}

TEST_F(MainFormTimersTest, HooksRunOnTheirTimersInOrder) {
    make();
    std::vector<std::string> ran;
    // The hooks are filled in after make(), so the form has to look them up when a timer runs, not
    // when it is built.
    MainFormTimerHooks& hooks = form->timerHooks();
    hooks.applySearchFilter = [&] { ran.push_back("filter"); };
    hooks.reapWorkers = [&] { ran.push_back("workers"); };
    hooks.destroyClosedMucListViews = [&] { ran.push_back("lists"); };
    hooks.removeOfflineOccupants = [&] { ran.push_back("occupants"); };
    hooks.destroyClosedChatViews = [&] { ran.push_back("chats"); };
    hooks.checkForUpdate = [&] { ran.push_back("update"); };
    hooks.raiseWebView = [&] { ran.push_back("raise"); };

    form->startSearchFilterTimer();
    source->advance(100);
    form->startSearchFilterTimer();  // typing on restarts the wait
    // The restart at 100 ms moves the filter from 200 to 300 ms: nothing has run at 299, and it
    // runs with the next millisecond. Both timers checked below run once and then stop.
    source->advance(199);
    EXPECT_TRUE(ran.empty());
    source->advance(1);
    form->raiseWebViewSoon();
    source->advance(10);
    EXPECT_EQ(ran, (std::vector<std::string>{"filter", "raise"}));
    EXPECT_FALSE(form->timer(122).isRunning());
    EXPECT_FALSE(form->timer(132).isRunning());

    ran.clear();
    // The steps above used 100 + 199 + 1 + 10 = 310 ms, so this ends exactly 60000 ms after
    // make(), and each minute hook runs once.
    source->advance(60000 - 310);  // offline: no update check
    EXPECT_EQ(ran, (std::vector<std::string>{"workers", "lists", "occupants", "chats"}));
    signIn();
    ran.clear();
    source->advance(60000);
    EXPECT_EQ(ran, (std::vector<std::string>{"workers", "lists", "occupants", "chats", "update"}));
}

}  // namespace
