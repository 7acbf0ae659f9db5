// The chat windows' controller: finding the element of a JID, making, placing and showing windows, what an
// incoming message does by the window's state, typing and error notifications, closing and activation, chat
// states and sending, against fake windows, stacks, sounds and toasts.
#include "ChatFakes.h"
#include "data/SmileySetFolder.h"
#include "support/StringPrinter.h"

#include "app/ChatWindows.h"
#include "data/AvatarStore.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "data/SkinTemplates.h"
#include "data/SmileyTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace quorvalen {
namespace {

// Plain byte search over UTF-8, so expected pieces must hold the isolate marks and escapes exactly
// as written into the page. An empty part is found in every text, so tables with empty
// expectations must test for those first.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The test object itself is the host the controller calls back into. The controller runs for real;
// its windows, stacks, connection, sounds and toasts are recorders that the tests set up
// beforehand and read afterwards. The tests call the controller's window events themselves, such
// as onSend or onClose, instead of going through a window.
class ChatWindowsTest : public ::testing::Test, public ChatHost {
protected:
    // Runs after every member is constructed, so the pointers handed over in the services and the
    // reference to this host already lead to finished objects. The controller is created last
    // because the services are moved into it; changing the local services afterwards would have no
    // effect.
    ChatWindowsTest() {
        skin.selectSkin(u"classic");
        texts.selectLanguage(u"en");
        connection.bareJid = u"alice@example.test";
        ChatServices services;
        // The caller gets ownership of the window, while made keeps only a raw pointer in order of
        // creation. Such a pointer is good just as long as the controller keeps that window. The
        // listener is left unnamed and not passed on.
        services.makeWindow = [this](const RosterElementContainer& contact, ChatViewListener&) {
            auto window = std::make_unique<FakeChatWindow>(contact, stacks);
            made.push_back(window.get());
            return window;
        };
        services.sounds = &sounds;
        services.toasts = &toasts;
        services.joinedRooms = &rooms;
        services.hooks = &hooks;
        services.settings = &settings;
        // The bot's chat is recognised by this JID; the test of the hash commands adds a contact
        // with the same one.
        services.botJid = u"service@example.test";
        services.jidNames.gatewayDomain = u"gw.example.test";
        services.lines.skin = &skin;
        services.lines.smileys = &smileys;
        services.lines.avatars = &avatars;
        services.lines.texts = &texts;
        // A fixed clock, so that the time printed on a line is known: five past nine gives
        // "[9:05]".
        services.lines.now = [] { return makeLocalTime(2026, 12, 14, 9, 5, 0); };
        chats = std::make_unique<ChatWindows>(std::move(services), *this, contacts, listener);
    }

    // The host.
    XmppConnectionPort* chatConnection() const override { return const_cast<ChatConnection*>(&connection); }
    // Tests clear the ready member to play a lost session, without touching the connection itself.
    bool isSessionReady() const override { return ready; }
    // The interface asks for a mutable pointer from a const method. Casting const away is defined
    // here because the member is not itself declared const and the fixture is not a const object.
    MainWindowView* chatMainWindow() const override { return const_cast<FakePlacedMainWindow*>(&mainWindow); }
    String ownFullName() const override { return u"Alice Liddell"; }
    RosterElement* findOrCreateContact(const String& jid) override {
        // The qualified name is needed: inside the class the member function of the same name
        // hides the free one, and this call with four arguments would not compile. The contact
        // goes into the fixture's own map, the one the controller was given.
        return quorvalen::findOrCreateContact(contacts, jid, [](const String& bare) { return bare; }, 0);
    }
    // The three notices to the host only leave a trace, so a test can tell how often each was
    // asked for and, here, for which contact.
    void refreshContact(RosterElement* element) override { refreshed.push_back(element->jid.toUtf8()); }
    void startBlinking() override { ++blinkStarts; }
    void hideHoverCard() override { ++cardHides; }

    // Overwrites name, presence, status and network of the contact, also when it was there before.
    // The network is set to 0, so a row that needs another one must change it after this call and
    // before the window is made.
    RosterElement* addContact(const char16_t* jid, const char16_t* name, int show,
                              const char16_t* status = u"") {
        RosterElement* element = findOrCreateContact(jid);
        element->name = name;
        element->show = show;
        element->statusText = status;
        element->network = 0;
        return element;
    }
    /// A joined room with one occupant, "room@conf.example.test/John", present or gone.
    RosterElement* addRoom(bool joined, int occupantShow = 1) {
        // A second call reuses the map entry but puts new elements into it, so a pointer returned
        // earlier is no longer the room the controller finds.
        MucInfo& info = rooms.rooms[u"room@conf.example.test"];
        info.room = RosterElementContainer(new RosterElement);
        info.room->jid = u"room@conf.example.test";
        info.room->name = u"room@conf.example.test";
        info.room->network = 1;
        info.room->show = joined ? 1 : 0;
        // The join time and the presence change together: 1000 and 1 for a joined room, 0 and 0
        // for one that was left. A test that sets just one of them builds a state this helper does
        // not produce.
        info.joinedAt = joined ? 1000 : 0;
        RosterElementContainer occupant(new RosterElement);
        occupant->jid = u"room@conf.example.test/John";
        // The sending test copies this full JID into the window's peer, which is where a private
        // message to the occupant is addressed. The room element gets none.
        occupant->fullJid = u"room@conf.example.test/John";
        occupant->name = u"John";
        occupant->network = 11;
        occupant->show = occupantShow;
        info.occupants[u"room@conf.example.test/John"] = occupant;
        return info.room.get();
    }
    /// Forgets the contacts and the stacks between the rows of a table (windows made stay with their old
    /// elements).
    void startOver() {
        // The contents are exchanged, not the map object, because the controller was constructed
        // with this very map. The old entries go when the local map leaves scope. A contact added
        // again under the same JID is then a new element and gets a new window.
        ContactMap fresh;
        contacts.swap(fresh);
        // Assigned in place because the fake windows were given this object. Anything set on the
        // stacks before the call is lost, so rows must fill them in afterwards.
        stacks = FakeStacks{};
    }
    // Makes the window if there is none yet, but neither places nor shows it, which lets a test
    // set its state before the call it is about. The element must not be null: getChatView answers
    // null for that and the result is dereferenced here. The cast holds because makeWindow creates
    // nothing but fakes.
    FakeChatWindow& window(RosterElement* element) {
        return *static_cast<FakeChatWindow*>(chats->getChatView(element));
    }

    SmileySetFolder folder{{":-)"}};
    SkinTemplates skin;
    SmileyTable smileys;
    AvatarStore avatars;
    LanguageTable texts;
    Settings settings;
    ContactMap contacts;
    FakeStacks stacks;
    FakePlacedMainWindow mainWindow;
    ChatConnection connection;
    RecordingSounds sounds;
    RecordingToasts toasts;
    FakeJoinedRooms rooms;
    RecordingHooks hooks;
    NullChatListener listener;
    bool ready = true;
    std::vector<std::string> refreshed;
    int blinkStarts = 0;
    int cardHides = 0;
    // Not cleared by startOver, so back() is the newest window, while an index counts from the
    // start of the test.
    std::vector<FakeChatWindow*> made;
    // Declared last so that it is destroyed first: the windows it still owns then go while the
    // stacks, contacts, connection and listener they may refer to are alive.
    std::unique_ptr<ChatWindows> chats;
};

TEST_F(ChatWindowsTest, AJidFindsARoomItsOccupantsOrTheContactOfItsBareJid) {
    RosterElement* room = addRoom(true);
    RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
    EXPECT_EQ(chats->findContact(u"room@conf.example.test"), room);
    EXPECT_EQ(chats->findContact(u"room@conf.example.test/John")->name, String(u"John"));
    // An occupant not in the room's map, and a room JID in other letters, fall through to the contacts.
    EXPECT_EQ(chats->findContact(u"room@conf.example.test/Nobody"), nullptr);
    EXPECT_EQ(chats->findContact(u"Ann@Example.test/laptop"), ann);
    EXPECT_EQ(chats->findContact(u"stranger@example.test"), nullptr);
    EXPECT_EQ(chats->getChatView(nullptr), nullptr);
}

// A status text takes the place of the presence phrase and also of its colour: busy alone is red,
// "#c00000", but busy with a status is the neutral "#777777". The name shown is the first word of
// "Ann Smith". Presence 4 reads as online, 5 as idle, and 6 gives no line.
TEST_F(ChatWindowsTest, ANewWindowStartsWithALineOfTheContactsPresence) {
    struct Case {
        const char16_t* jid;
        int show;
        const char16_t* status;
        const char* text;  ///< empty: no line
        const char* color;
        int network = 0;
    };
    const Case cases[] = {
        {u"a@x.test", 0, u"", "\u2068Ann\u2069 is offline. You can still send this person messages",
         "#777777"},
        // A telephone number at the gateway has no presence to tell of: no line claims it is offline, whether
        // a presence classified it already or the dial pad just made it.
        {u"+442079460000@x.test", 0, u"", "", "", 8},
        {u"+442079460002@gw.example.test", 0, u"", "", "", -1},
        {u"+442079460001@x.test", 1, u"", "\u2068Ann\u2069 is online", "#777777", 8},
        {u"support@gw.example.test", 0, u"", "\u2068Ann\u2069 is offline. You can still send", "#777777", -1},
        {u"b@x.test", 2, u"", "\u2068Ann\u2069 is busy", "#c00000"},
        {u"c@x.test", 2, u"In a <meeting> & more",
         "\u2068Ann\u2069: \u2068In a &lt;meeting&gt; &amp; more\u2069", "#777777"},
        {u"d@x.test", 3, u"", "\u2068Ann\u2069 is idle", "#777777"},
        {u"e@x.test", 5, u"", "\u2068Ann\u2069 is idle", "#777777"},
        {u"f@x.test", 1, u"", "\u2068Ann\u2069 is online", "#777777"},
        {u"g@x.test", 4, u"", "\u2068Ann\u2069 is online", "#777777"},
        {u"h@x.test", 6, u"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.jid).toUtf8());
        RosterElement* contact = addContact(c.jid, u"Ann Smith", c.show, c.status);
        // Must be set before the window is made, because the presence line is written at that
        // moment and depends on the network.
        contact->network = c.network;
        FakeChatWindow& view = window(contact);
        // Handled apart since a search for an empty text would succeed on any line, and a wrongly
        // written line would go unnoticed.
        if (*c.text == 0) {
            EXPECT_TRUE(view.lines.empty());
            continue;
        }
        // An assertion that ends the test, because the next checks read the first line and there
        // might be none.
        ASSERT_EQ(view.lines.size(), 1u);
        EXPECT_TRUE(contains(view.lines[0], c.text)) << view.lines[0];
        EXPECT_TRUE(contains(view.lines[0], std::string("color:") + c.color)) << view.lines[0];
        EXPECT_FALSE(view.shown);
    }
    // Asked again, the same window comes back without a second line.
    EXPECT_EQ(&window(contacts[u"b@x.test"].get()), made[5]);
    EXPECT_EQ(made[5]->lines.size(), 1u);
}

// Rectangles are left, top, right, bottom, and edges that merely touch do not overlap. The default
// place is (1024 - 400) / 2 = 312 from the left and 280 high from the main window's top at 50,
// giving {312, 50, 712, 330}. An empty saved rectangle means that no place was saved.
TEST_F(ChatWindowsTest, TheFirstWindowIsPlacedAtTheFirstFreePlace) {
    struct Case {
        const char* name;
        Rect work;
        Rect main;
        WindowRect saved;
        Rect expected;
        // The usual 240 is below the default width of 400 and so changes nothing. With 355, a
        // window saved as 360 to 600 is moved to 600 - 355 = 245; with 460, the default starts at
        // (1024 - 460) / 2 = 282.
        int least = 240;  ///< the window's least width
    };
    const Case cases[] = {
        // The default: 400 x 280, centred across the work area, top at the main window's top.
        {"default", {0, 0, 1024, 768}, {800, 50, 1000, 700}, {}, {312, 50, 712, 330}},
        // The default overlaps the main window: left of it.
        {"left of main", {0, 0, 1024, 768}, {600, 50, 800, 700}, {}, {200, 50, 600, 330}},
        // No room on the left: right of it.
        {"right of main", {0, 0, 1024, 768}, {300, 50, 500, 700}, {}, {500, 50, 900, 330}},
        // Nowhere free: centred in the work area.
        {"centred", {0, 0, 1024, 768}, {100, 0, 950, 768}, {}, {312, 244, 712, 524}},
        // With a panel at the left and the top, the centre is the work area's own.
        {"centred in offset area", {100, 30, 1124, 798}, {200, 30, 1050, 798}, {}, {412, 274, 812, 554}},
        // A saved rectangle inside the work area is taken as it is.
        {"saved", {0, 0, 1024, 768}, {800, 50, 1000, 700}, {10, 10, 310, 210}, {10, 10, 310, 210}},
        // One reaching a pixel past the work area's right or bottom edge gives the default; one flush with
        // them is on the work area and taken as it is.
        {"saved outside", {0, 0, 1024, 768}, {800, 50, 1000, 700}, {10, 10, 1025, 210}, {312, 50, 712, 330}},
        {"saved below", {0, 0, 1024, 768}, {0, 50, 200, 700}, {624, 489, 1024, 769}, {312, 50, 712, 330}},
        {"saved flush", {0, 0, 1024, 768}, {0, 50, 200, 700}, {624, 488, 1024, 768}, {624, 488, 1024, 768}},
        // A room's window saved flush left of the main window at 240 pixels: at its least width there it
        // would
        // cover the main window, so it goes left of it at that width.
        {"least width",
         {0, 0, 1024, 768},
         {600, 50, 800, 700},
         {360, 50, 600, 330},
         {245, 50, 600, 330},
         355},
        // The default place at the least width, centred as that width.
        {"default at least width", {0, 0, 1024, 768}, {900, 50, 1000, 700}, {}, {282, 50, 742, 330}, 460},
        // A saved place inside the work area at its own width but not at the least width: the default.
        {"saved near the right edge", {0, 0, 1024, 768}, {0, 50, 200, 700}, {774, 50, 1014, 330},
         {312, 50, 712, 330}, 355},
        // At the least width flush with the work area's right edge: on it.
        {"least width flush right", {0, 0, 1024, 768}, {0, 50, 200, 700}, {669, 50, 909, 330},
         {669, 50, 1024, 330}, 355},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without it the contact of the row before would come back with a window already in a
        // stack, and such a window is not placed again.
        startOver();
        mainWindow.work = c.work;
        mainWindow.rect = c.main;
        settings.chatWindowRect = c.saved;
        RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
        FakeChatWindow& view = window(ann);
        // Set between making and showing the window, as the place is worked out in showChatView
        // and has to take this width into account.
        view.least = c.least;
        chats->showChatView(ann, false);
        EXPECT_EQ(view.rect, c.expected);
        EXPECT_EQ(stacks.started, 1);
        EXPECT_TRUE(view.shown);
        EXPECT_FALSE(view.active);
        EXPECT_TRUE(ann->chatOpen);
        chats->showChatView(ann, false);
        EXPECT_EQ(stacks.started, 1) << "a window in a stack is not placed again";
    }
}

// When the current stack cannot take the window, the places are tried in this order: right of the
// stack, left of it, then beside the main window, and at last the default. In the row "left of
// stack" the right side would span 780 to 1180 and run into the main window at 900, so the window
// goes to 500 - 400 = 100.
TEST_F(ChatWindowsTest, LaterWindowsJoinTheCurrentStackOrGoBesideIt) {
    struct Case {
        const char* name;
        Rect current;
        bool fits;
        std::vector<Rect> others;
        Rect expected;
        bool joins;
    };
    const Case cases[] = {
        {"joins", {312, 50, 712, 330}, true, {}, {312, 50, 712, 330}, true},
        {"right of stack", {100, 50, 500, 700}, false, {}, {500, 50, 900, 330}, false},
        {"left of stack", {500, 50, 780, 700}, false, {}, {100, 50, 500, 330}, false},
        // Right of the stack another stack is in the way, left of it there is no room: left of main.
        {"left of main", {50, 50, 450, 700}, false, {{450, 50, 500, 60}}, {500, 50, 900, 330}, false},
        // Nowhere free: the default, not the centre.
        {"default", {0, 0, 1024, 768}, false, {}, {312, 50, 712, 330}, false},
        // Beside a stack low on the screen, and up so that all of it is on the work area.
        {"right of a low stack", {100, 700, 500, 760}, false, {}, {500, 488, 900, 768}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        // The stacks are filled only after startOver, which replaces them with empty ones.
        stacks.current = c.current;
        stacks.currentFits = c.fits;
        stacks.all = c.others;
        // The current stack is one of all the stacks as well, so a window that goes beside it must
        // not overlap it either.
        stacks.all.push_back(c.current);
        // Its left edge at 900 is what makes 500 to 900 a free place: a window may end exactly
        // where the main window begins.
        mainWindow.rect = {900, 50, 1000, 700};
        RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
        chats->showChatView(ann, false);
        EXPECT_EQ(made.back()->rect, c.expected);
        // A window either joins the current stack or starts one of its own, so exactly one of the
        // two counters moves.
        EXPECT_EQ(stacks.joined, c.joins ? 1 : 0);
        EXPECT_EQ(stacks.started, c.joins ? 0 : 1);
    }
}

// A window wider than the current stack it joins (a room's occupant list beside its page): the stack widens
// toward the side where the work area has room and the main window is not.
TEST_F(ChatWindowsTest, AStackThatMustWidenForAJoiningWindowGrowsTowardTheSideWithRoom) {
    struct Case {
        const char* name;
        Rect main;
        std::vector<std::pair<int, int>> widened;
    };
    const Case cases[] = {
        {"main window on the right", {510, 50, 800, 700}, {{155, 510}}},
        {"main window on the left", {0, 50, 210, 700}, {{210, 565}}},
        {"main window far away", {900, 50, 1000, 700}, {{210, 565}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        stacks.current = Rect{210, 100, 510, 380};
        stacks.currentFits = true;
        stacks.all = {*stacks.current};
        mainWindow.rect = c.main;
        RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
        // Has to come before the window is shown: joining compares this width with that of the
        // stack.
        window(ann).least = 355;
        chats->showChatView(ann, false);
        EXPECT_EQ(stacks.joined, 1);
        EXPECT_EQ(stacks.widened, c.widened);
    }
    // Wide enough already: it keeps its edges.
    startOver();
    // 400 wide, more than the 355 needed, so the window joins without a call to widen the stack.
    stacks.current = Rect{210, 100, 610, 380};
    stacks.currentFits = true;
    RosterElement* bob = addContact(u"bob@example.test", u"Bob", 1);
    window(bob).least = 355;
    chats->showChatView(bob, false);
    EXPECT_EQ(stacks.joined, 1);
    EXPECT_TRUE(stacks.widened.empty());
}

// Two separate repairs. A window without width gets 420 by 280 at its own corner, so 100, 100
// becomes 520, 380. One outside the work area keeps its size and is centred: 300 by 300 lands at
// (1024 - 300) / 2 = 362 and (768 - 300) / 2 = 234.
TEST_F(ChatWindowsTest, AWindowFoundWithoutSizeOrOffTheWorkAreaIsMendedWhenShown) {
    RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
    FakeChatWindow& view = window(ann);
    // Marks the window as placed already; otherwise showing it would choose a new place and the
    // repair would not be seen.
    view.inStack = true;
    view.rect = {100, 100, 100, 300};
    chats->showChatView(ann, false);
    EXPECT_EQ(view.rect, (Rect{100, 100, 520, 380}));

    view.rect = {1500, 100, 1800, 400};
    chats->showChatView(ann, false);
    EXPECT_EQ(view.rect, (Rect{362, 234, 662, 534}));

    // Both at once: centred, at the size it was given.
    view.rect = {-900, -900, -900, -900};
    chats->showChatView(ann, false);
    EXPECT_EQ(view.rect, (Rect{302, 244, 722, 524}));

    // A minimised stack is left alone.
    view.minimized = true;
    view.rect = {1500, 100, 1800, 400};
    chats->showChatView(ann, false);
    EXPECT_EQ(view.rect, (Rect{1500, 100, 1800, 400}));
    // Showing with activation does restore a minimised window, unlike the call before it, which
    // must leave both its state and its rectangle alone.
    chats->showChatView(ann, true);
    EXPECT_FALSE(view.minimized);
    EXPECT_TRUE(view.active);
}

// Two questions decide the alerts. If the new line cannot be seen, because the window is covered
// or collapsed, there is a toast and the contact becomes unread. Unless the user has the chat open
// in front, the window flashes and the host starts blinking. The sound is played in every row.
TEST_F(ChatWindowsTest, AnIncomingMessageAlertsByTheWindowsState) {
    struct Case {
        const char* name;
        bool exists, shown, active, covered, collapsed, minimized;
        bool toast, unread, flash;
        /// Its stack is fitted to the work area, which opens the stack's active chat: never for one the user
        /// collapsed, wherever its window is.
        bool fitted;
    };
    const Case cases[] = {
        {"no window yet", false, false, false, false, false, false, false, false, true, true},
        {"foreground", true, true, true, false, false, false, false, false, false, false},
        {"behind a window", true, true, false, true, false, false, true, true, true, true},
        {"visible, inactive", true, true, false, false, false, false, false, false, true, true},
        {"collapsed", true, true, false, false, true, false, true, true, true, false},
        {"collapsed, minimized", true, true, false, true, true, true, true, true, true, false},
        // The active member of its stack, collapsed: in front, but none of its lines shows.
        {"collapsed, active", true, true, true, false, true, false, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // startOver does not touch the recorders, so the toasts, sounds and blink count are
        // emptied by hand; otherwise the counts of earlier rows would add up.
        startOver();
        toasts.chats.clear();
        sounds.played.clear();
        blinkStarts = 0;
        RosterElement* ann = addContact(u"ann@example.test", u"Ann Smith", 1);
        // In the first row onMessage has to make the window itself, so that row's other window
        // flags are not applied.
        if (c.exists) {
            FakeChatWindow& view = window(ann);
            view.inStack = true;
            view.rect = {100, 100, 500, 380};
            view.shown = c.shown;
            view.active = c.active;
            view.covered = c.covered;
            view.collapsed = c.collapsed;
            view.minimized = c.minimized;
        }
        chats->onMessage(u"ann@example.test/phone", u"hello <b>");
        // Either the window prepared above or the one the message just made. The assertion after
        // it proves that it belongs to this row's contact and not to an earlier one.
        FakeChatWindow& view = *made.back();
        ASSERT_EQ(view.contact(), ann);
        // The window now answers to the resource that wrote last, not to the bare JID.
        EXPECT_EQ(view.peer, String(u"ann@example.test/phone"));
        EXPECT_TRUE(contains(view.page(), "Ann\u2069: </span>\u2068hello &lt;b&gt;")) << view.page();
        EXPECT_EQ(sounds.played, std::vector<int>{310});
        EXPECT_EQ(toasts.chats.size(), c.toast ? 1u : 0u);
        EXPECT_EQ(ann->unread, c.unread);
        EXPECT_EQ(view.flashing, c.flash);
        EXPECT_EQ(blinkStarts, c.flash ? 1 : 0);
        EXPECT_TRUE(view.shown);
        EXPECT_EQ(view.activations, 0) << "an incoming message never takes the focus";
        EXPECT_EQ(view.fits > 0, c.fitted);
        EXPECT_EQ(view.collapsed, c.collapsed);
    }
}

// Accepting a message from an unknown sender would let anybody open a window. The exception is the
// domain of the user's own JID, example.test, which has no contact until its first message creates
// one marked as not in the roster.
TEST_F(ChatWindowsTest, AStrangersMessageIsDroppedButTheOwnServerGetsAContact) {
    chats->onMessage(u"stranger@example.test/x", u"buy now");
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_TRUE(contacts.empty());

    chats->onMessage(u"example.test", u"Server going down");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->contact()->jid, String(u"example.test"));
    EXPECT_TRUE(made[0]->contact()->notInRoster);
    EXPECT_TRUE(contains(made[0]->page(), "Server going down"));
}

// A message from the room's bare JID has no occupant as its sender, so the line holds the time and
// the text but no name.
TEST_F(ChatWindowsTest, ARoomMessageOnTheMessageRoadIsARoomLineInBlack) {
    RosterElement* room = addRoom(true);
    chats->onMessage(u"room@conf.example.test", u"topic changed");
    FakeChatWindow& view = window(room);
    EXPECT_TRUE(contains(view.page(), "[9:05]")) << view.page();
    EXPECT_TRUE(contains(view.page(), "color:#000000;\">\u2068topic changed")) << view.page();
}

// Repeating a start or a stop does not count as a change: two of each leave the counter at 2, not
// 4.
TEST_F(ChatWindowsTest, TypingNotificationsShowOnlyInAnExistingWindow) {
    RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
    chats->onComposeStart(u"ann@example.test/phone");
    EXPECT_TRUE(made.empty()) << "no window is made for a typing notification";

    FakeChatWindow& view = window(ann);
    chats->onComposeStart(u"ann@example.test/phone");
    chats->onComposeStart(u"ann@example.test/phone");
    EXPECT_TRUE(view.peerIsTyping);
    EXPECT_EQ(view.typingChanges, 1);
    chats->onComposeStop(u"ann@example.test/phone");
    chats->onComposeStop(u"ann@example.test/phone");
    EXPECT_FALSE(view.peerIsTyping);
    EXPECT_EQ(view.typingChanges, 2);
}

TEST_F(ChatWindowsTest, TheTypingIndicatorEndsWhenNoStopWillCome) {
    struct Case {
        const char* what;
        // Gets the controller and the contact, so that a row can change the contact's presence
        // before it reports the event.
        std::function<void(ChatWindows&, RosterElement&)> event;
        bool typingAfter;
    };
    const Case cases[] = {
        {"a message from the peer", [](ChatWindows& c, RosterElement&) { c.onMessage(u"ann@example.test/phone", u"hi"); },
         false},
        {"the typing resource went unavailable",
         [](ChatWindows& c, RosterElement& e) { c.onPeerUnavailable(&e, u"ann@example.test/phone"); }, false},
        {"another resource went unavailable, the typing one stays",
         [](ChatWindows& c, RosterElement& e) { c.onPeerUnavailable(&e, u"ann@example.test/desk"); }, true},
        {"the contact is offline",
         [](ChatWindows& c, RosterElement& e) {
             // With the contact offline the indicator ends even though the resource reported is
             // not the one typing. The row before, with the same resource but the contact still
             // online, keeps it.
             e.show = 0;
             c.onPeerUnavailable(&e, u"ann@example.test/desk");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
        FakeChatWindow& view = window(ann);
        // Ties the window to the phone, so that the rows can tell the typing resource from another
        // one, the desk.
        view.setPeerJid(u"ann@example.test/phone");
        chats->onComposeStart(u"ann@example.test/phone");
        // Without this the rows that expect no typing would pass even if the indicator had never
        // come on.
        ASSERT_TRUE(view.peerIsTyping);
        c.event(*chats, *ann);
        EXPECT_EQ(view.peerIsTyping, c.typingAfter);
    }
}

// An error is written only into a window that exists already. The text is escaped, and text and
// code are each wrapped in their own isolate, so that the line stays left to right whatever the
// peer sent.
TEST_F(ChatWindowsTest, AnErrorMessageIsARedLineWithItsCode) {
    RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
    chats->onErrorMessage(u"ann@example.test", u"503", u"[hi] Service unavailable");
    EXPECT_TRUE(made.empty()) << "no window is made for an error";

    // The peer's text (with the body it bounced) and its code are isolates of their own in the program's
    // words: an override at the text's end or a text in Arabic neither reverses "[Error 503]" nor turns the
    // line.
    FakeChatWindow& view = window(ann);
    const struct {
        const char16_t* text;
        const char* shown;
    } errors[] = {
        {u"[hi] <gone>",
         "\u2068[hi] &lt;gone&gt;\u2069 [Error \u2068"
         "503\u2069]"},
        {u"[x] refused\u202E",
         "\u2068[x] refused\u202E\u2069 [Error \u2068"
         "503\u2069]"},
        {u"\u0645\u0631\u0641\u0648\u0636",
         "\u2068\u0645\u0631\u0641\u0648\u0636\u2069 [Error \u2068"
         "503\u2069]"},
    };
    for (const auto& error : errors) {
        chats->onErrorMessage(u"ann@example.test/x", u"503", error.text);
        // The closing bracket before and the end tag after pin down the whole content of the line:
        // an extra name or mark around the text would fail here.
        EXPECT_TRUE(contains(view.lines.back(), std::string(">") + error.shown + "</div>"))
            << view.lines.back();
        EXPECT_TRUE(contains(view.lines.back(), "color:#c00000")) << view.lines.back();
        EXPECT_EQ(view.directions.back(), TextDirection::LeftToRight) << view.lines.back();
    }

    RosterElement* room = addRoom(true);
    FakeChatWindow& roomView = window(room);
    chats->onErrorMessage(u"room@conf.example.test", u"406", u"Not acceptable\u202E");
    EXPECT_TRUE(contains(roomView.lines.back(),
                         "color:#c00000;\">\u2068Not acceptable\u202E\u2069 [Error \u2068"
                         "406\u2069]"))
        << roomView.lines.back();
    EXPECT_EQ(roomView.directions.back(), TextDirection::LeftToRight);
    chats->onErrorMessage(u"nobody@example.test", u"404", u"gone");
    // Ann's window and the room's; the error from an unknown JID made neither a contact's window
    // nor a line.
    EXPECT_EQ(made.size(), 2u);
}

// Five calls, two stanzas: a start sends "composing" and a stop "active", both to the window's
// full peer JID. Nothing goes to the offline contact, to the room, or to anyone once the session
// is not ready.
TEST_F(ChatWindowsTest, ChatStatesGoOnlyToPresentContactsWhileReady) {
    RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
    RosterElement* bob = addContact(u"bob@example.test", u"Bob", 0);
    RosterElement* room = addRoom(true);
    FakeChatWindow& annView = window(ann);
    annView.peer = u"ann@example.test/phone";
    chats->onTypingStart(annView);
    chats->onTypingStop(annView);
    chats->onTypingStart(window(bob));
    chats->onTypingStart(window(room));
    ready = false;
    chats->onTypingStart(annView);
    EXPECT_EQ(connection.sent, (std::vector<std::string>{"composing ann@example.test/phone",
                                                         "active ann@example.test/phone"}));
}

TEST_F(ChatWindowsTest, ClosingClearsTheFlagsEndsTheCallAndLeavesARoom) {
    RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
    // The first message makes the window, opens the chat and starts the flashing, which are the
    // states that closing has to undo.
    chats->onMessage(u"ann@example.test", u"hi");
    FakeChatWindow& view = window(ann);
    view.covered = true;
    ann->unread = true;
    // Closing in the middle of typing has to tell the peer that it ended, hence the "active"
    // expected below. It goes to the bare JID because the message came from there.
    view.typing = true;
    ASSERT_TRUE(ann->chatOpen);
    ASSERT_TRUE(view.flashing);
    // The message above may have refreshed the contact already; only the refresh caused by closing
    // should be counted.
    refreshed.clear();
    chats->onClose(view);
    EXPECT_FALSE(ann->chatOpen);
    EXPECT_FALSE(ann->unread);
    EXPECT_FALSE(view.flashing);
    EXPECT_EQ(refreshed, std::vector<std::string>{"ann@example.test"});
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"end call ann@example.test"});
    EXPECT_EQ(connection.sent, std::vector<std::string>{"active ann@example.test"});

    RosterElement* room = addRoom(true);
    hooks.calls.clear();
    chats->onClose(window(room));
    // Both kinds of chat end a call first, but only the room's closing is reported to the hooks as
    // well, after the call.
    EXPECT_EQ(hooks.calls,
              (std::vector<std::string>{"end call room@conf.example.test", "closed room@conf.example.test"}));
}

TEST_F(ChatWindowsTest, ActivationHidesTheHoverCardClearsUnreadAndToastsAndStopsFlashingUnlessACallWaits) {
    RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
    FakeChatWindow& view = window(ann);
    view.flashing = true;
    ann->unread = true;
    hooks.keepFlashing = true;
    chats->onActivated(view);
    EXPECT_EQ(cardHides, 1) << "the window comes up over the hover card";
    EXPECT_FALSE(ann->unread);
    EXPECT_TRUE(view.flashing) << "an incoming or muted call keeps the window flashing";
    EXPECT_EQ(toasts.removed, std::vector<std::string>{"ann@example.test"});
    EXPECT_EQ(refreshed, std::vector<std::string>{"ann@example.test"});
    hooks.keepFlashing = false;
    chats->onActivated(view);
    EXPECT_FALSE(view.flashing);
    // Still one refresh: the contact was not unread at the second activation, so its entry had
    // nothing to change.
    EXPECT_EQ(refreshed.size(), 1u);
}

// Each window going moves the focus among the others: whichever goes first, none of them may still report
// to the controller by then, whether signing off destroys them or the controller's own destructor does.
TEST_F(ChatWindowsTest, EveryWindowIsSilencedBeforeTheFirstOfThemGoes) {
    // The destructor must come second, since it leaves no controller behind with which to make
    // another set of windows.
    for (const bool byDestructor : {false, true}) {
        SCOPED_TRACE(byDestructor ? "destructor" : "destroyAll");
        // After the first pass these pointers lead to destroyed windows, so they are dropped
        // before new ones are collected.
        made.clear();
        for (const char16_t* jid : {u"ann@example.test", u"bob@example.test", u"cy@example.test"}) {
            window(addContact(jid, u"Someone", 1));
        }
        ASSERT_EQ(made.size(), 3u);
        std::vector<FakeChatWindow*> alive = made;
        int heardByAGoing = 0;
        for (FakeChatWindow* view : made) {
            // Every window counts, as it goes, how many of those still alive are listening, itself
            // included. If each were silenced only just before its own end, the three would count
            // 2, 1 and 0, a total of 3 instead of 0.
            view->onDestroyed = [&alive, &heardByAGoing, view] {
                heardByAGoing += static_cast<int>(
                    std::count_if(alive.begin(), alive.end(),
                                  [](const FakeChatWindow* other) { return other->listening; }));
                // A window takes itself off the list so that the next one does not read the flag
                // of a destroyed object.
                alive.erase(std::find(alive.begin(), alive.end(), view));
            };
        }
        if (byDestructor) {
            chats.reset();
        } else {
            chats->destroyAll();
            EXPECT_TRUE(chats->views().empty());
        }
        // Proves that all three windows really went; a window left alive would have counted
        // nothing and the zero below would mean little.
        EXPECT_TRUE(alive.empty());
        EXPECT_EQ(heardByAGoing, 0);
    }
}

TEST_F(ChatWindowsTest, SendingShowsTheOwnLineOrSaysWhyNot) {
    RosterElement* ann = addContact(u"ann@example.test", u"Ann", 1);
    FakeChatWindow& view = window(ann);
    // The text to send is passed to onSend separately; the input is filled only to show whether it
    // is kept or cleared. It stays after both failures, so the user can try again without typing
    // it anew.
    view.input = u"hi <there>";

    ready = false;
    chats->onSend(view, u"hi <there>");
    EXPECT_TRUE(contains(view.lines.back(), "Not connected - [hi &lt;there&gt;]")) << view.lines.back();
    EXPECT_TRUE(contains(view.lines.back(), "color:#c00000"));
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_EQ(view.input, String(u"hi <there>"));

    ready = true;
    connection.sendSucceeds = false;
    const size_t before = view.lines.size();
    chats->onSend(view, u"hi <there>");
    EXPECT_EQ(view.lines.size(), before) << "a failed send shows nothing";
    EXPECT_EQ(view.input, String(u"hi <there>"));

    connection.sendSucceeds = true;
    view.peer = u"ann@example.test/phone";
    chats->onSend(view, u"hi <there>");
    // The text is sent as typed and escaped only for the page. The page gives the user's full
    // name, where an incoming line has just the first name.
    EXPECT_EQ(connection.sent.back(), "chat ann@example.test/phone hi <there>");
    EXPECT_TRUE(contains(view.lines.back(), "chat out")) << view.lines.back();
    EXPECT_TRUE(contains(view.lines.back(), "Alice Liddell\u2069: </span>\u2068hi &lt;there&gt;")) << view.lines.back();
    EXPECT_TRUE(view.input.isEmpty());
}

// The hash matters only together with the bot's JID. The command is shown in its own colour,
// handed to the hooks and cleared from the input, while a line without the hash goes out as an
// ordinary chat message.
TEST_F(ChatWindowsTest, AHashLineInTheBotsChatIsACommandNeverSent) {
    RosterElement* bot = addContact(u"service@example.test", u"Service", 1);
    FakeChatWindow& view = window(bot);
    view.input = u"#stun";
    chats->onSend(view, u"#stun");
    EXPECT_TRUE(contains(view.lines.back(), "color:#1e00ff")) << view.lines.back();
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"bot #stun"});
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_TRUE(view.input.isEmpty());

    chats->onSend(view, u"help");
    EXPECT_EQ(connection.sent, std::vector<std::string>{"chat service@example.test help"});
}

// The room is checked before the occupant, so in a room that was left the occupant row gets the
// message about the room. A private message is shown at once as an own line, unlike one to the
// whole room.
TEST_F(ChatWindowsTest, SendingToARoomOrAnOccupantNeedsTheRoomJoinedAndTheOccupantThere) {
    struct Case {
        const char* name;
        bool joined;
        int occupantShow;
        bool toOccupant;
        const char* sent;  ///< empty: nothing sent
        const char* line;  ///< empty: no new line
    };
    const Case cases[] = {
        {"room joined", true, 1, false, "group room@conf.example.test hey", ""},
        {"room left", false, 1, false, "", "Not connected to room room@conf.example.test - [hey]"},
        {"occupant, room left", false, 1, true, "", "Not connected to room room@conf.example.test - [hey]"},
        {"occupant gone", true, 0, true, "",
         "Participant \u2068John\u2069 is not in the room - [\u2068hey\u2069]"},
        {"occupant there", true, 1, true, "chat room@conf.example.test/John hey", "hey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the room is rebuilt for each row. Its elements are new, so the row gets a new
        // window with none of the lines written before.
        rooms.rooms.clear();
        connection.sent.clear();
        RosterElement* room = addRoom(c.joined, c.occupantShow);
        // The occupant is found even in a room that was left, so the refusal has to come from
        // onSend and not from a failed lookup.
        RosterElement* target = c.toOccupant ? chats->findContact(u"room@conf.example.test/John") : room;
        FakeChatWindow& view = window(target);
        view.peer = target->fullJid;
        view.input = u"hey";
        // Taken just before sending, because a new window may already hold a presence line.
        const size_t before = view.lines.size();
        chats->onSend(view, u"hey");
        EXPECT_EQ(connection.sent.empty() ? std::string() : connection.sent[0], c.sent);
        EXPECT_EQ(view.input.isEmpty(), *c.sent != 0) << "the input is cleared exactly when it was sent";
        if (*c.line == 0) {
            EXPECT_EQ(view.lines.size(), before) << "a room's own messages come back from the room";
        } else {
            ASSERT_EQ(view.lines.size(), before + 1);
            EXPECT_TRUE(contains(view.lines.back(), c.line)) << view.lines.back();
        }
    }
}

}  // namespace
}  // namespace quorvalen
