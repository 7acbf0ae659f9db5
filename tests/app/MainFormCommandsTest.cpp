// The controller's commands: the button rows, the main and View menus, the search box, the option-and-menu
// dispatcher's index table and the contact-command dispatcher, with every target recording into one log.
#include "app/CommandsFixture.h"

#include "app/ButtonRows.h"
#include "base/ProgramInfo.h"
#include "ui/toolkit/PopupMenu.h"

using namespace quorvalen;

namespace {

using Lines = std::vector<std::string>;

// Keeps the row's order and the entries whose id is 0, so an expected list also pins where springs
// and the balance text sit. In the lower row, for example, the 0 at index 4 is the spring.
std::vector<int> commandsOf(const Vector<Button>& row) {
    std::vector<int> out;
    for (const Button& button : row) {
        out.push_back(button.commandId);
    }
    return out;
}

// Gives the first button with the command, or null when the row has none. The pointer leads into
// the row itself, so it must be looked up again after the rows are rebuilt. Callers dereference it
// unchecked and therefore assert the row's ids first.
const Button* find(const Vector<Button>& row, int command) {
    for (const Button& button : row) {
        if (button.commandId == command) {
            return &button;
        }
    }
    return nullptr;
}

class MainFormCommandsTest : public CommandsFixture {};

TEST_F(MainFormCommandsTest, ButtonRowsFollowThePersonalPage) {
    // A reference, not a copy: the checks after each refreshButtonRows() below read the rows as
    // they are then.
    const RecordingButtonRows& rows = window->rows;
    EXPECT_EQ(rows.listener, form.get());
    EXPECT_EQ(commandsOf(rows.lower), (std::vector<int>{0, 55103, 0, 55104, 0, 55301}));
    EXPECT_EQ(rows.lower[3].iconRight, true);
    EXPECT_EQ(rows.lower[4].kind, Button::Spring);

    // Before the service bot's reply: "Buy credits" is grey and disabled, no balance.
    ASSERT_EQ(commandsOf(rows.upper), (std::vector<int>{55112, 0, 55217}));
    const Button* credits = find(rows.upper, 55217);
    EXPECT_FALSE(credits->enabled);
    // Grey is tested as the first two colours being equal, so the test does not depend on a
    // particular shade.
    EXPECT_EQ(credits->colors[0], credits->colors[1]);

    // A negative balance puts its minus before the dollar sign, so "-3.20" gives "-$3.20". An
    // empty balance still shows the bare "$", because the entry depends on the page address and
    // not on the amount.
    struct Case {
        const char16_t* balance;
        const char* shown;
    } cases[] = {{u"12.50", "$12.50"}, {u"-3.20", "-$3.20"}, {u"", "$"}};
    for (const Case& c : cases) {
        // Page and balance are plain fields, and changing them does not redraw anything here; the
        // explicit refresh below carries them into the row. Having a page adds the balance entry
        // at index 2 and enables "Buy credits".
        form->personalPageUrl = u"https://my.example.test/page?u=alice";
        form->balanceText = c.balance;
        form->refreshButtonRows();
        // Must stop the test on a mismatch, since the next lines index the row and dereference the
        // found button.
        ASSERT_EQ(commandsOf(rows.upper), (std::vector<int>{55112, 0, 0, 55217})) << c.shown;
        EXPECT_EQ(rows.upper[2].text.toUtf8(), c.shown);
        EXPECT_TRUE(rows.upper[2].optional);
        EXPECT_TRUE(find(rows.upper, 55217)->enabled);
    }
}

TEST_F(MainFormCommandsTest, MainMenuEnablesItsEntriesByState) {
    // Each row after the first changes one input of the all-enabled state. An empty page and a
    // hidden list both disable 55115 alone, while a lost connection disables 55129, 55127 and
    // 55126 and leaves 55115 usable.
    struct Case {
        bool listVisible;
        const char16_t* page;
        bool ready;
        std::vector<int> disabled;
    } cases[] = {
        {true, u"https://my.example.test/p", true, {}},
        {false, u"https://my.example.test/p", true, {55115}},
        {true, u"", true, {55115}},
        {true, u"https://my.example.test/p", false, {55129, 55127, 55126}},
    };
    for (const Case& c : cases) {
        listVisible = c.listVisible;
        form->personalPageUrl = c.page;
        // Nothing in the loop brings the connection back after this error, so the not-ready case
        // has to stay last in the table.
        if (!c.ready) {
            form->connectionControl().rpcOnXmppError(-1);
        }
        // The expected position comes from this rectangle: x is its right edge, 40, and y is its
        // bottom edge plus four, 36 + 4 = 40. That the two are equal is a coincidence of the
        // numbers.
        form->onMainButton(55100, Rect{10, 20, 40, 36});
        const RecordingButtonRows& rows = window->rows;
        std::vector<int> values;
        std::vector<int> disabled;
        for (const MenuItem& item : rows.menu) {
            // Separators are noted as 0, so one comparison covers both the order of the entries
            // and the grouping.
            values.push_back(item.separator ? 0 : item.value);
            if (item.disabled) {
                disabled.push_back(item.value);
            }
        }
        // The same list is expected in each case: state greys entries out but never removes or
        // moves them.
        EXPECT_EQ(values, (std::vector<int>{55125, 0, 55115, 55129, 55127, 55126, 0, 55101, 0, 55102}));
        EXPECT_EQ(disabled, c.disabled);
        // Four pixels below the button's lower right corner, a plain menu aligned by its right edge.
        EXPECT_EQ(rows.menuAt, (std::vector<int>{40, 40, 0, MenuAlignRight}));
    }
}

TEST_F(MainFormCommandsTest, MenuChoicesRunTheirCommandsAndTheTopStripOpensTheMainMenu) {
    // The recording window answers a menu with this value, as if the user had picked that entry.
    // Here 55127 must end in "credits", and 55101 further down in "about".
    window->rows.menuAnswer = 55127;
    form->onMainButton(55100, Rect{0, 0, 10, 10});
    window->rows.menuAnswer = 55101;
    // The top strip's button is placed on the screen by the window before the menu opens.
    Button menuButton(55100);
    // The expected point shows the window's shift from client to screen: x is 1000 + 25 = 1025,
    // and y is 500 + 26 + 4 = 530. The four pixels below the button apply here as they do for the
    // main button.
    menuButton.rect = Rect{5, 6, 25, 26};
    form->onTopPanelButton(nullptr, menuButton);
    EXPECT_EQ(window->rows.menuAt, (std::vector<int>{1025, 530, 0, MenuAlignRight}));
    // The answer 0 must run no command, which is why the log below holds two entries after three
    // menus.
    window->rows.menuAnswer = 0;  // dismissed
    form->onMainButton(55100, Rect{0, 0, 10, 10});
    EXPECT_EQ(log, (Lines{"credits", "about"}));
    // Leaving the program comes last because it destroys the window. Just the final log entry is
    // compared, so other steps of closing may log before it.
    window->rows.menuAnswer = 55102;
    form->onMainButton(55100, Rect{0, 0, 10, 10});
    EXPECT_TRUE(window->destroyed);
    EXPECT_EQ(log.back(), "toasts cleared");
}

TEST_F(MainFormCommandsTest, ViewMenuShowsAndTogglesTheOptions) {
    // The pointer to member lets one loop flip and check whichever option a row names. The
    // pictures option has a second effect, because occupant pictures have to follow it.
    struct Case {
        int value;
        bool Settings::*option;
        Lines effect;
    } cases[] = {
        {55109, &Settings::showOnePage, {"list options"}},
        {55105, &Settings::sortStatus, {"list options"}},
        {55107, &Settings::showAvatars, {"list options", "occupant pictures off"}},
        {55106, &Settings::showOffline, {"list options"}},
    };
    // Known starting values fix both the check marks and the loop's effects. Pictures start
    // switched on, so toggling them logs "occupant pictures off".
    settings.showOnePage = false;
    settings.sortStatus = true;
    settings.showAvatars = true;
    settings.showOffline = true;
    form->onMainButton(55104, Rect{10, 20, 40, 36});
    // Held by value, so the checks on the labels and marks stay with this first opening. The count
    // is asserted before the four entries are indexed.
    const Vector<MenuItem> menu = window->rows.menu;
    ASSERT_EQ(menu.count(), 4);
    const Lines labels = {menu[0].text.toUtf8(), menu[1].text.toUtf8(), menu[2].text.toUtf8(), menu[3].text.toUtf8()};
    EXPECT_EQ(labels, (Lines{"Show one page", "Sort by name", "Show pictures", "Show offline"}));
    // "Sort by name" is checked exactly when sorting by status is off.
    EXPECT_EQ((std::vector<bool>{menu[0].checked, menu[1].checked, menu[2].checked, menu[3].checked}),
              (std::vector<bool>{false, false, true, true}));
    // An owner-drawn menu at the button's lower left corner.
    EXPECT_EQ(window->rows.menuAt, (std::vector<int>{10, 36, 1, MenuAlignLeft}));

    for (const Case& c : cases) {
        // The value and the save count are compared with what they were just before the choice, so
        // the rows do not depend on each other's results. One choice must flip one option and save
        // the settings exactly once.
        const bool before = settings.*c.option;
        const int savesBefore = saves;
        log.clear();
        window->rows.menuAnswer = c.value;
        form->onMainButton(55104, Rect{10, 20, 40, 36});
        EXPECT_EQ(settings.*c.option, !before) << c.value;
        EXPECT_EQ(saves, savesBefore + 1) << c.value;
        EXPECT_EQ(log, c.effect) << c.value;
    }
    // The menu is built from the settings at each opening. The loop turned sortStatus from true to
    // false, so entry 1, unchecked at first, must now be checked.
    form->onMainButton(55104, Rect{10, 20, 40, 36});
    EXPECT_TRUE(window->rows.menu[1].checked) << "sorting by status is off now";
}

TEST_F(MainFormCommandsTest, RunCommandIndexTable) {
    // Index 14 needs both of these: it opens the personal page only for this account and only with
    // an address set. It then logs two entries, first the page and then the "mypage" command to
    // the service.
    settings.account = u"Quorvalen";
    form->personalPageUrl = u"https://my.example.test/page?u=alice";
    struct Case {
        int index;
        Lines effect;
    } cases[] = {
        {0, {"about"}},
        {14,
         {"web https://my.example.test/page?u=alice 'HALVERMOSS personal page'",
          "command service@quorvalen.example mypage"}},
        {24, {"connection settings"}},
        {25, {"discovery"}},
        {26, {"credits"}},
        {28, {"register form example.test"}},
        // Indexes without an action and outside the table.
        {2, {}},
        {29, {}},
        {30, {}},
        {-1, {}},
    };
    // The log is emptied for each index, so an index without an action must leave it completely
    // empty, and -1 and 30 must be harmless to pass.
    for (const Case& c : cases) {
        log.clear();
        form->runCommand(c.index);
        EXPECT_EQ(log, c.effect) << c.index;
    }
    // Index 28 asks the server for its register form and leaves this flag set for the reply. The
    // indexes run after it must not clear it.
    EXPECT_TRUE(form->forms().changePasswordPending());
}

TEST_F(MainFormCommandsTest, ServicePagesOpenOnlyOnTheOwnServiceWithAPage) {
    const RosterElementContainer bot = element(u"service@quorvalen.example", u"service");
    // Both conditions are needed: the second and third rows have a page but another account, the
    // last has the right account but no page.
    struct Case {
        const char16_t* account;
        const char16_t* page;
        bool opens;
    } cases[] = {
        {u"Quorvalen", u"https://my.example.test/p?u=a", true},
        {u"Jabber", u"https://my.example.test/p?u=a", false},
        {u"Google Talk", u"https://my.example.test/p?u=a", false},
        {u"Quorvalen", u"", false},
    };
    for (const Case& c : cases) {
        settings.account = c.account;
        form->personalPageUrl = c.page;
        log.clear();
        // Three ways lead to a service page: the index table, the "Buy credits" button and a
        // contact command. All three run before the log is checked, so a refusing case proves that
        // none of them opens anything or sends a command.
        form->runCommand(14);
        form->onMainButton(55217, Rect{});
        form->onContactCommand(bot.get(), 55131);
        if (!c.opens) {
            EXPECT_EQ(log, Lines{}) << String(c.account).toUtf8();
            continue;
        }
        // The personal address already carries a query, so further parameters are joined with "&".
        // The personal and payment pages are each followed by a "mypage" command to the service;
        // the feedback page is not.
        EXPECT_EQ(log, (Lines{"web https://my.example.test/p?u=a 'HALVERMOSS personal page'",
                              "command service@quorvalen.example mypage",
                              "web https://my.example.test/p?u=a&act=payment 'HALVERMOSS personal page'",
                              "command service@quorvalen.example mypage",
                              "web https://my.example.test/p?u=a&act=feedback&platform=win32&version=" +
                                  programVersion().toUtf8() + "&dst= 'Quorvalen feedback'"}));
        EXPECT_TRUE(form->timer(MainForm::kTimer132).isRunning()) << "the page is raised 10 ms later";
    }
}

TEST_F(MainFormCommandsTest, SearchBoxFiltersAndEnterAddsTheText) {
    // The spaces and capitals show two uses of the text: the filter gets it trimmed and in lower
    // case, while the add-friends dialog gets it exactly as typed.
    searchText = u"  Bob@Example.Test ";
    form->onSearchTextChanged();
    EXPECT_TRUE(form->timer(MainForm::kTimer122).isRunning());
    EXPECT_EQ(form->timer(MainForm::kTimer122).delay(), 200);
    EXPECT_EQ(log, Lines{}) << "filtered only once typing stands still";

    // The dialog's answer differs from the typed text on purpose: the contacts added are those the
    // dialog returns, one "add" for each, and the closing entry gives their number, 2.
    friendsEntered = Vector<String>(std::vector<String>{u"bob@example.test", u"carol@example.test"});
    // Enter does not wait for the 200 ms timer. It stops the timer and filters at once, then
    // empties the box before the dialog opens.
    form->onSearchEnter();
    EXPECT_FALSE(form->timer(MainForm::kTimer122).isRunning());
    EXPECT_EQ(log, (Lines{"filter 'bob@example.test'", "search ''", "add friends '  Bob@Example.Test '",
                          "add bob@example.test", "add carol@example.test", "add friends done 2"}));

    // Enter on an empty box filters and nothing more; a cancelled dialog adds nobody.
    log.clear();
    // The box is empty here because the first Enter took its text. No dialog opens for an empty
    // text.
    form->onSearchEnter();
    EXPECT_EQ(log, Lines{"filter ''"});
    log.clear();
    // The result 0 stands for cancelling. Neither an "add" nor the closing "done" entry may
    // follow, and the button, unlike Enter, opens the dialog with no text.
    addFriendsResult = 0;
    form->onMainButton(55103, Rect{});
    EXPECT_EQ(log, Lines{"add friends ''"});

    // Without an add-friends dialog the text is not taken from the box.
    log.clear();
    // With the hook gone there is nowhere to hand the text to, so Enter still filters but must not
    // log "search ''", which would lose what the user typed.
    form->commandHooks().showAddFriends = nullptr;
    searchText = u"Bob@Example.Test";
    form->onSearchEnter();
    EXPECT_EQ(log, Lines{"filter 'bob@example.test'"});
    EXPECT_EQ(searchText, String(u"Bob@Example.Test"));
    searchText = String();

    log.clear();
    // Starts the timer so that clearing has something to stop. A timer left running would filter a
    // second time after the empty filter was applied.
    form->onSearchTextChanged();
    form->onSearchCleared();
    EXPECT_FALSE(form->timer(MainForm::kTimer122).isRunning());
    EXPECT_EQ(log, Lines{"filter ''"});
}

TEST_F(MainFormCommandsTest, OtherButtonsReachTheirTargets) {
    // The last command has no target here: three commands go in and two entries come out, so an
    // unknown id is passed over silently.
    for (int command : {55112, 55301, 55999}) {
        form->onMainButton(command, Rect{});
    }
    EXPECT_EQ(log, (Lines{"dial pad", "join room"}));
}

// The effect is the contact command's complete log in order, so an extra or misplaced action fails
// the case as much as an absent one.
struct ContactCase {
    int command;
    Lines effect;
};

// The parameter is one command, and each runs on a fixture of its own, so contacts, settings and
// log never carry over between cases.
class ContactCommandTest : public CommandsFixture, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(ContactCommandTest, CommandActsOnTheContact) {
    const ContactCase& c = GetParam();
    // One contact is prepared for all the commands: the pending invitation for allow and deny, the
    // group that a rename has to send along, and a real JID with a resource, which the affiliation
    // commands must strip.
    const RosterElementContainer bob = element(u"bob@example.test", u"Bob Stone");
    bob->group = u"Friends";
    bob->invitation = true;
    bob->realJid = u"bob@example.test/home";
    renameText = u"Bobby";
    form->onContactCommand(bob.get(), c.command);
    EXPECT_EQ(log, c.effect);
    // Allowing and denying both end the invitation and differ in the activity they leave:
    // 0x1FFFFFFF after allowing, 0 after denying.
    if (c.command == 55008) {
        EXPECT_FALSE(bob->invitation);
        EXPECT_EQ(bob->activity, 0x1FFFFFFF);
    }
    if (c.command == 55009) {
        EXPECT_FALSE(bob->invitation);
        EXPECT_EQ(bob->activity, 0);
    }
    if (c.command == 55015) {
        EXPECT_EQ(bob->name, String(u"Bobby"));
    }
}

// Cases are named by their command number, and test names must be unique, so a command can appear
// just once. The order inside the logs matters: removal clears the selection before the contact
// leaves the list, and accepting a call first takes down its toast.
INSTANTIATE_TEST_SUITE_P(
    Commands, ContactCommandTest,
    ::testing::Values(
        ContactCase{55002, {"chat bob@example.test activated", "voice call bob@example.test"}},
        ContactCase{55006, {"search ''", "chat bob@example.test activated"}},
        ContactCase{55007, {"chat bob@example.test activated", "video call bob@example.test"}},
        ContactCase{55008, {"allow and request bob@example.test", "selection none", "refresh bob@example.test"}},
        ContactCase{55009, {"deny bob@example.test", "selection none", "refresh bob@example.test"}},
        ContactCase{55015, {"update bob@example.test 'Bobby' 'Friends'", "refresh bob@example.test"}},
        ContactCase{55016,
                    {"remove friend '\u2068Bob Stone\u2069 <bob@example.test>'", "selection none",
                     "list remove bob@example.test",
                     "remove bob@example.test"}},
        ContactCase{55018, {"end call bob@example.test"}},
        ContactCase{55019,
                    {"toasts removed bob@example.test", "chat bob@example.test activated",
                     "accept call bob@example.test"}},
        ContactCase{55020, {"end call bob@example.test"}},
        ContactCase{55021, {"mute bob@example.test"}},
        ContactCase{55022, {"resume bob@example.test"}},
        // Room commands on a room that is not joined.
        ContactCase{55305, {}},
        ContactCase{55307, {}},
        // Occupant commands go to the occupant's room JID, bans and affiliations with its bare real JID (the
        // server refuses the full one).
        ContactCase{55312, {"role bob@example.test 0"}},
        ContactCase{55313, {"affiliation bob@example.test bob@example.test 1"}},
        ContactCase{55314, {"affiliation bob@example.test bob@example.test 4"}},
        ContactCase{55316, {"affiliation bob@example.test bob@example.test 2"}},
        ContactCase{55317, {"affiliation bob@example.test bob@example.test 0"}},
        ContactCase{55318, {"role bob@example.test 3"}},
        ContactCase{55320, {"role bob@example.test 1"}},
        ContactCase{55001, {}}),
    [](const ::testing::TestParamInfo<ContactCase>& info) { return std::to_string(info.param.command); });

TEST_F(MainFormCommandsTest, RoomCommandsActOnJoinedRooms) {
    const RosterElementContainer room = element(u"lounge@rooms.example.test", u"");
    // The four list commands 55308 to 55311 ask for 4, 3, 2 and 1 in that order. Each marks its
    // list as pending before it sends the request.
    for (int command : {55305, 55307, 55308, 55309, 55310, 55311}) {
        form->onContactCommand(room.get(), command);
    }
    EXPECT_EQ(log, (Lines{"topic lounge@rooms.example.test", "nick lounge@rooms.example.test",
                          "pending list lounge@rooms.example.test 4", "list lounge@rooms.example.test 4",
                          "pending list lounge@rooms.example.test 3", "list lounge@rooms.example.test 3",
                          "pending list lounge@rooms.example.test 2", "list lounge@rooms.example.test 2",
                          "pending list lounge@rooms.example.test 1", "list lounge@rooms.example.test 1"}));
}

TEST_F(MainFormCommandsTest, RenameToNothingGivesTheDisplayFormAndRemoveAsksFirst) {
    const RosterElementContainer bob = element(u"bob@gmail.com", u"Bob");
    // An empty name goes to the server as it is, with the empty group of this contact, while the
    // local name falls back to the display form of the JID.
    renameText = u"";
    form->onContactCommand(bob.get(), 55015);
    EXPECT_EQ(bob->name, String(u"bob@gmail.com")) << "on a Jabber account a Google JID keeps its domain";
    EXPECT_EQ(log.front(), "update bob@gmail.com '' ''");

    // The dialog shows the name alone when it is the JID, as an isolate of its own before the dialog's words;
    // a cancelled dialog removes nothing.
    log.clear();
    // The rename above left the name equal to the JID, so the dialog's text has no separate
    // address in angle brackets. The marks U+2068 and U+2069 keep the name's writing direction
    // from affecting the words around it.
    removeResult = 0;
    form->onContactCommand(bob.get(), 55016);
    EXPECT_EQ(log, Lines{"remove friend '\u2068bob@gmail.com\u2069'"});
    log.clear();
    removeResult = 2;  // remove and block
    form->onContactCommand(bob.get(), 55016);
    EXPECT_EQ(log.back(), "remove bob@gmail.com");
}

/// The remove-friend dialog runs a nested loop in which the roster may drop the contact: the command still
/// ends on the contact it was given.
TEST_F(MainFormCommandsTest, ContactOutlivesTheDialogThatDropsIt) {
    RosterElementContainer bob = element(u"bob@example.test", u"Bob");
    RosterElement* raw = bob.get();
    // Runs inside the dialog and lets go of the test's own reference. The command receives just a
    // raw pointer, so it must hold a reference itself before opening the dialog to use the
    // contact's JID afterwards.
    duringRemoveDialog = [&] { bob = RosterElementContainer(); };
    form->onContactCommand(raw, 55016);
    EXPECT_EQ(log.back(), "remove bob@example.test");
}

TEST_F(MainFormCommandsTest, ToastCommandsReachTheContactDispatcher) {
    ASSERT_EQ(toastListener, form.get());
    const RosterElementContainer bob = element(u"bob@example.test", u"Bob");
    // The same two commands give the same entries as in the contact table above, which shows that
    // toasts use the one dispatcher and have no handling of their own.
    toastListener->onNotificationCommand(bob, 55006);
    toastListener->onNotificationCommand(bob, 55020);
    EXPECT_EQ(log, (Lines{"search ''", "chat bob@example.test activated", "end call bob@example.test"}));
    // Logging off clears the toasts.
    log.clear();
    form->connectionControl().logOff();
    // Searches the log instead of comparing it whole, so other entries written while logging off
    // do not matter.
    EXPECT_NE(std::find(log.begin(), log.end(), "toasts cleared"), log.end());
}

}  // namespace
