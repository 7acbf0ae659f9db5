// The dial pad's numbers and the web-page window through the controller: which numbers the service reaches,
// the gateway contact that adding, calling and chatting make or reuse, the phone-added dialog, where the dial
// pad and the web-page window go, and which pages the window opens, with a fake dial pad, web-page window and
// dialogs. The destination table is this program's own (read once per process).
#include "app/CommandsFixture.h"

#include "app/CallManagerPort.h"

#include "app/ContactDialogs.h"
#include "app/DialpadRules.h"
#include "app/DialpadWindowView.h"
#include "app/WebPageView.h"
#include "data/TempConfigFolder.h"

#include <gtest/gtest.h>

using namespace quorvalen;

namespace {

using Lines = std::vector<std::string>;

/// The destinations every test of this program dials.
class DestinationsEnvironment : public ::testing::Environment {
public:
    // Runs before the first test, because the table is read once and cannot be changed later. Each
    // line is a prefix, a tab and a name. 44 and 4420 overlap, and neither 999 nor a prefix of it
    // is listed, which the refused numbers rely on.
    void SetUp() override {
        folder_ = std::make_unique<TempConfigFolder>();
        folder_->write("dest.txt", "1\tUnited States and Canada\r\n44\tUnited Kingdom\r\n4420\tLondon\r\n");
    }
    // The folder is kept until all tests have run and goes away with its owner here.
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<TempConfigFolder> folder_;
};

// The initialiser is there for its side effect: it registers the environment before the tests
// start. The test framework takes ownership of the object, so nothing here deletes it.
const auto* const kDestinations = ::testing::AddGlobalTestEnvironment(new DestinationsEnvironment);

// Writes the corner and the size instead of the four edges, so a wrong size shows at once: {335,
// 50, 542, 443} becomes "(335,50 207x393)".
std::string place(const Rect& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

class FakeDialpad : public DialpadWindowView {
public:
    // The fakes write into the fixture's log through a reference, so the order of actions across
    // the dial pad, the pages and the calls can be checked in one list.
    explicit FakeDialpad(CommandLog& log) : log_(log) {}
    String number() const override { return typed; }
    // The size used here, 207 by 393, returns in all the expected dial pad places; its corner at
    // 0,0 does not.
    Rect preferredRect() const override { return {0, 0, 207, 393}; }
    bool isShown() const override { return shown; }
    // Tracks visibility as a real window would, since the controller asks isShown() before it
    // decides to place the dial pad again.
    void showAt(const Rect& at) override {
        shown = true;
        log_.push_back("dial pad at " + place(at));
    }
    void hideWindow() override {
        shown = false;
        log_.push_back("dial pad hidden");
    }

    String typed;
    bool shown = false;

private:
    CommandLog& log_;
};

class FakeWebPage : public WebPageView {
public:
    explicit FakeWebPage(CommandLog& log) : log_(log) {}
    bool show(const String& url, const String& title, const Rect& at) override {
        log_.push_back("page " + url.toUtf8() + " '" + title.toUtf8() + "' " + place(at));
        return true;
    }
    HtmlResult navigate(const String& url, bool wait) override {
        // Waiting is made visible in the log because the controller has to wait for the blank page
        // before it shows the next one.
        log_.push_back("navigate " + url.toUtf8() + (wait ? " waiting" : ""));
        return HtmlResult::Ok;
    }
    void stop() override {}
    bool isComplete() const override { return true; }
    void raise() override {}
    void back() override {}
    void refresh() override {}
    bool isShown() const override { return true; }

private:
    CommandLog& log_;
};

class ScriptedPhoneDialog : public ContactDialogs {
public:
    explicit ScriptedPhoneDialog(CommandLog& log) : log_(log) {}
    int removeFriend(const String&) override { return 0; }
    // The name is written whatever the answer is, so a test can tell whether the controller looks
    // at the answer before it uses the name.
    int phoneAdded(const String& phone, String& name) override {
        log_.push_back("phone added '" + phone.toUtf8() + "'");
        name = answerName;
        return answer;
    }
    int answer = 1;
    String answerName;

private:
    CommandLog& log_;
};

/// The engine's side of calls: notes the calls placed and queues them.
class RecordingCallManager : public NullCallManager {
public:
    explicit RecordingCallManager(CommandLog& log) : log_(log) {}
    // Reports success, so the controller carries on as after a call that was placed. The peer is
    // logged in full, with its resource, to show which address the engine gets.
    bool call(const String& peer, const String& codec) override {
        log_.push_back("engine call " + peer.toUtf8() + " " + codec.toUtf8());
        return true;
    }

private:
    CommandLog& log_;
};

class MainFormDialpadTest : public CommandsFixture {
protected:
    void adjustServices(MainFormServices& s) override {
        s.makeCallManager = [this](CallEvents&) {
            return std::unique_ptr<CallManagerPort>(std::make_unique<RecordingCallManager>(log));
        };
        // Called by the controller when it first needs a dial pad, not during set-up, so the form
        // already exists. The controller owns the result; the fixture keeps a plain pointer, taken
        // before the ownership moves, to type numbers and look at the state.
        s.makeDialpad = [this](DialpadViewListener& listener) {
            ++dialpadsMade;
            // The cast matters: a base class part can have another address than the whole object,
            // so the pointers are compared as listeners.
            EXPECT_EQ(&listener, static_cast<DialpadViewListener*>(form.get()));
            auto pad = std::make_unique<FakeDialpad>(log);
            dialpad = pad.get();
            return std::unique_ptr<DialpadWindowView>(std::move(pad));
        };
        s.webPage = &page;
        s.contactDialogs = &phoneDialog;
    }

    /// The dial pad made and shown, with the number typed.
    void dial(const char16_t* number, int command) {
        // Only the first use makes a dial pad. Later calls reuse it, so one test can send several
        // commands from the same window.
        if (dialpad == nullptr) {
            form->showDialPad();
        }
        dialpad->typed = number;
        // A call or chat hides the dial pad, so it is marked visible again by hand. The log is
        // cleared after that, and the expected entries begin with the command itself.
        dialpad->shown = true;
        log.clear();
        form->onDialpadCommand(dialpad, command);
    }

    // These fakes take a reference to the log of the base class, which is constructed before them.
    FakeWebPage page{log};
    ScriptedPhoneDialog phoneDialog{log};
    FakeDialpad* dialpad = nullptr;
    int dialpadsMade = 0;
};

TEST(DialpadRulesTest, NumbersTheServiceReaches) {
    // The least length is six characters with the "+" counted: "+44207" passes, while "+4420"
    // fails although 4420 is a listed destination. Length is not enough either: "+9995551234" is
    // long but matches no prefix.
    const struct {
        const char16_t* number;
        bool usable;
    } cases[] = {
        {u"+44207", true},        // six characters with a known prefix
        {u"+4420", false},        // five
        {u"", false},             // nothing typed
        {u"+9995551234", false},  // no such country
        {u"442079460000", true},  // the "+" is not needed
        {u"+15551234567", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDiallableNumber(c.number), c.usable) << String(c.number).toUtf8();
    }
    // The number becomes the user part with its "+" kept, and a fixed resource is added. Calls go
    // to this full form, while contacts are filed under the part before the slash.
    EXPECT_EQ(gatewayJid(u"+442079460000", u"quorvalen.example"),
              String(u"+442079460000@quorvalen.example/Halvermoss"));
}

TEST(DialpadRulesTest, DialpadGoesRightOfTheWindowElseLeftElseAtTheRightEdge) {
    // The gap is five pixels. First case: 330 + 5 = 335. Second: 1235 + 207 passes 1280, so it
    // goes left, 1000 - 5 - 207 = 788. Third: left would be -112, so 1280 - 207 = 1073. A place
    // ending exactly on an edge counts as fitting: 1068 + 5 + 207 = 1280. The top is the main
    // window's in all of them.
    const struct {
        Rect main;
        Rect workArea;
        const char* expected;
    } cases[] = {
        {{100, 50, 330, 650}, {0, 0, 1280, 1024}, "(335,50 207x393)"},
        {{1000, 80, 1230, 680}, {0, 0, 1280, 1024}, "(788,80 207x393)"},
        // No room either side: flush with the right edge.
        {{100, 10, 1180, 600}, {0, 0, 1280, 1024}, "(1073,10 207x393)"},
        // Just fits at the right (ends on the edge), and at the left of a work area that does not start at 0.
        {{300, 0, 1068, 400}, {0, 0, 1280, 1024}, "(1073,0 207x393)"},
        {{1412, 0, 1900, 400}, {1200, 0, 1920, 1080}, "(1200,0 207x393)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(place(dialpadPlace(c.main, c.workArea, 207, 393)), c.expected) << place(c.main);
    }
}

TEST(DialpadRulesTest, WebPageCentredInTheWorkAreaWithItsOrigin) {
    // Half the spare room on each side: (1280 - 1024) / 2 = 128 and (1024 - 650) / 2 = 187.
    EXPECT_EQ(place(webPagePlace({0, 0, 1280, 1024})), "(128,187 1024x650)");
    // The work area's own origin is added after centring: its height is 994, so (994 - 650) / 2 +
    // 30 = 202. Leaving the origin out would give 172.
    EXPECT_EQ(place(webPagePlace({0, 30, 1280, 1024})), "(128,202 1024x650)");
    EXPECT_EQ(place(webPagePlace({1280, 0, 2560, 1024})), "(1408,187 1024x650)");
    // Smaller than the window: it starts above and left of the work area's corner, by half the difference.
    EXPECT_EQ(place(webPagePlace({0, 0, 800, 600})), "(-112,-25 1024x650)");
}

TEST(DialpadRulesTest, OnlyTheServicesHttpsPagesOpen) {
    const String base(u"https://www.quorvalen.example");
    const String personal(u"https://my.quorvalen.example/page?u=alice");
    // Starting with the base address is not enough: what follows must be a slash or nothing, since
    // a "." or "@" there makes the real host a different one. For the personal page, more
    // parameters may follow, but another path on its host is refused.
    const struct {
        const char16_t* url;
        bool opens;
    } cases[] = {
        {u"https://www.quorvalen.example/tools/rates.shtml", true},
        {u"https://www.quorvalen.example", true},
        {u"https://my.quorvalen.example/page?u=alice&act=payment", true},
        {u"https://my.quorvalen.example/page?u=alice", true},
        {u"http://www.quorvalen.example/tools/rates.shtml", false},
        {u"https://www.quorvalen.example.attacker.test/tools/rates.shtml", false},
        {u"https://www.quorvalen.example@attacker.test/", false},
        {u"https://my.quorvalen.example/other", false},
        {u"https://attacker.test/page?u=alice", false},
        {u"file:///etc/passwd", false},
        {u"javascript:alert(1)", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isServicePageUrl(c.url, base, personal), c.opens) << String(c.url).toUtf8();
    }
    // A plain-http base, or a personal page without a path, lets nothing of theirs through.
    EXPECT_FALSE(isServicePageUrl(u"https://www.quorvalen.example/x", u"http://www.quorvalen.example", String()));
    // Without a path, the personal address is also the beginning of a longer host name, so it
    // cannot serve as a prefix to compare with.
    EXPECT_FALSE(isServicePageUrl(u"https://my.quorvalen.example.attacker.test/", base, u"https://my.quorvalen.example"));
    // With neither address known there is nothing to match, and the answer must be no; an empty
    // prefix would otherwise match every page.
    EXPECT_FALSE(isServicePageUrl(u"https://anything.test/", String(), String()));
}

TEST_F(MainFormDialpadTest, DialPadIsMadeOnFirstUseAndAVisibleOneIsLeftAlone) {
    // These are the rectangles of the first placement case, so the controller is seen to pass its
    // own window and work area to that rule.
    window->rect = {100, 50, 330, 650};
    window->workArea = {0, 0, 1280, 1024};
    form->showDialPad();
    ASSERT_EQ(dialpadsMade, 1);
    EXPECT_EQ(log, (Lines{"dial pad at (335,50 207x393)"}));
    form->showDialPad();
    EXPECT_EQ(log.size(), 1u) << "a visible dial pad stays where the user put it";
    // Once hidden, the dial pad is placed anew from where the main window is now: 1000 - 5 - 207 =
    // 788. The same object is used, so the count stays at one.
    dialpad->hideWindow();
    window->rect = {1000, 80, 1230, 680};
    form->showDialPad();
    EXPECT_EQ(dialpadsMade, 1);
    EXPECT_EQ(log.back(), "dial pad at (788,80 207x393)");

    // Signing off hides it.
    form->signOff();
    // The stages of signing off are played by hand, and the check follows the last of them, so it
    // does not fix which stage hides the dial pad.
    form->connectionControl().rpcOnXmppError(0);
    form->onLoggedOff();
    EXPECT_FALSE(dialpad->shown);
}

TEST_F(MainFormDialpadTest, NumbersTheServiceCannotReachDoNothing) {
    // Three unusable numbers are tried with each of add, call and chat. The contact list must stay
    // empty as well, so the number has to be checked before a contact is made for it.
    for (const char16_t* number : {u"+4420", u"+9995551234", u""}) {
        for (int command : {55212, 55213, 55214}) {
            dial(number, command);
            EXPECT_EQ(log, Lines{}) << String(number).toUtf8() << " " << command;
        }
    }
    EXPECT_TRUE(form->contacts().empty());
}

TEST_F(MainFormDialpadTest, CallAndChatOpenTheGatewayContactsChatAndHideThePad) {
    // A new number makes a contact under its bare JID, with the gateway's resource in the full
    // JID, and marks it for voice and as not in the roster. The dial pad is hidden only after the
    // call is placed.
    dial(u"+442079460000", 55213);
    const std::string jid = "+442079460000@quorvalen.example";
    EXPECT_EQ(log, (Lines{"engine call " + jid + "/Halvermoss PCMY", "dial pad hidden"}));
    ASSERT_EQ(form->contacts().size(), 1u);
    const RosterElement& contact = *form->contacts().begin()->second;
    EXPECT_EQ(contact.jid.toUtf8(), jid);
    EXPECT_EQ(contact.fullJid.toUtf8(), jid + "/Halvermoss");
    EXPECT_TRUE(contact.voice);
    EXPECT_TRUE(contact.notInRoster);
    EXPECT_EQ(voiceJid(&contact).toUtf8(), jid + "/Halvermoss");

    // Chatting with the number just called must find that same contact again, so the count stays
    // at one and the chat is keyed by the bare JID.
    dial(u"+442079460000", 55214);
    EXPECT_EQ(log, (Lines{"chat " + jid + " activated", "dial pad hidden"}));
    EXPECT_EQ(form->contacts().size(), 1u) << "the same number reuses its contact";

    // A contact that exists keeps its flags; the call still goes to the gateway.
    form->findOrCreateContact(u"+15551234567@quorvalen.example")->notInRoster = false;
    // The contact was made beforehand without the voice mark, and calling leaves it so. The engine
    // still gets the full gateway address, which therefore does not depend on that mark.
    dial(u"+15551234567", 55213);
    EXPECT_EQ(log, (Lines{"engine call +15551234567@quorvalen.example/Halvermoss PCMY", "dial pad hidden"}));
    const RosterElement* known = form->contacts().at(u"+15551234567@quorvalen.example").get();
    EXPECT_FALSE(known->voice);
    EXPECT_FALSE(known->notInRoster);
}

TEST_F(MainFormDialpadTest, AddedNumberTakesTheNameEnteredAndShowsInTheList) {
    // Each case uses a new number and so a new contact. Spaces around a name are cut, and a name
    // of spaces alone counts as none: no update is sent and the JID stays as the name. The answer
    // 0 leaves the contact marked as not in the roster and opens no chat.
    const struct {
        const char16_t* number;
        int answer;
        const char16_t* name;
        const char* shownName;  // empty: the JID
        bool named;
        bool inList;
    } cases[] = {
        {u"+442079460001", 1, u"  Aunt May ", "Aunt May", true, true},
        {u"+442079460002", 1, u"   ", "", false, true},
        {u"+442079460003", 0, u"", "", false, false},
    };
    for (const auto& c : cases) {
        phoneDialog.answer = c.answer;
        phoneDialog.answerName = c.name;
        dial(c.number, 55212);
        const std::string number = String(c.number).toUtf8();
        const std::string jid = number + "@quorvalen.example";
        // The number is added before the dialog asks for a name, so "add" is logged even when the
        // answer is 0. The dialog text starts with a space because the name in front of the
        // brackets is still empty.
        Lines expected{"add " + jid, "phone added ' <" + number + ">'"};
        if (c.named) {
            expected.push_back("update " + jid + " '" + c.shownName + "' ''");
            expected.push_back("refresh " + jid);
        }
        if (c.inList) {
            expected.push_back("chat " + jid + " activated");
        }
        EXPECT_EQ(log, expected) << number;
        const RosterElement* contact = form->contacts().at(String::fromUtf8(jid)).get();
        EXPECT_EQ(contact->name.toUtf8(), c.named ? std::string(c.shownName) : jid);
        EXPECT_EQ(contact->notInRoster, !c.inList);
        // Adding differs here from calling and chatting, which both hide the dial pad.
        EXPECT_TRUE(dialpad->shown) << "adding keeps the dial pad open";
    }
}

TEST_F(MainFormDialpadTest, CommandsOfAnotherDialPadAreIgnored) {
    FakeDialpad other(log);
    // A number that would work is typed into the foreign dial pad, so the commands can be ignored
    // only because of who sent them. The form's own dial pad is made first, which gives the sender
    // something to differ from.
    other.typed = u"+442079460000";
    form->showDialPad();
    log.clear();
    for (int command : {55212, 55213, 55214, 55218}) {
        form->onDialpadCommand(&other, command);
    }
    form->onDialpadCommand(nullptr, 55213);
    EXPECT_EQ(log, Lines{});
}

TEST_F(MainFormDialpadTest, RatesAndSecondPagesReuseTheBlankedWindowInTheWorkArea) {
    window->workArea = {0, 0, 1280, 1024};
    // The rates page needs no number, so it opens with nothing typed. As the first page it is
    // shown directly, without blanking the window beforehand.
    dial(u"", 55218);
    EXPECT_EQ(log, (Lines{"page https://www.quorvalen.example/tools/rates.shtml 'Rates' (128,187 1024x650)"}));

    // A work area that starts lower shows that the place is worked out again for each page: (984 -
    // 650) / 2 + 40 = 207.
    window->workArea = {0, 40, 1280, 1024};
    form->personalPageUrl = u"https://www.quorvalen.example/account?id=7";
    log.clear();
    // The second page reuses the window, which first goes to a blank page and waits for it, so the
    // earlier page is gone when the new one is shown.
    form->showWebPage(form->personalPageUrl + u"&act=payment", u"HALVERMOSS personal page");
    EXPECT_EQ(log, (Lines{"navigate about:blank waiting",
                          "page https://www.quorvalen.example/account?id=7&act=payment 'HALVERMOSS personal page' "
                          "(128,207 1024x650)"}));

    // Pages of anyone else, or over plain HTTP, do not open (and do not blank the window).
    log.clear();
    // One address fails by its host and the other by its scheme. The check has to come before the
    // blanking, or a refused page would still wipe the one on display.
    form->showWebPage(u"https://attacker.test/phish", u"Rates");
    form->showWebPage(u"http://www.quorvalen.example/tools/rates.shtml", u"Rates");
    EXPECT_EQ(log, Lines{});
}

}  // namespace
