/*
 * Checks that the status panel mirrors the connection and that the user's choices in it become
 * presences. Tests mostly call the connection control's handlers directly, so no queue has to be
 * drained, and then read what the fake panel was last given. When a test changes a field by hand,
 * it must call `updateStatusPanel()` before the panel shows it. In the other direction, commands
 * and edited messages enter through the form, and the fake connection records what would be sent.
 */
#include "OwnStatusFixture.h"

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

using MainFormStatusTest = OwnStatusFixture;

TEST_F(MainFormStatusTest, ThePanelFollowsTheConnectionFromOfflineToReady) {
    make();
    // The form itself listens to the panel, so menu choices and edits come back to it.
    ASSERT_EQ(window->panel.listener, form.get());
    EXPECT_EQ(panel().name, String(u"Sign In"));
    EXPECT_EQ(panel().statusText, String(u"Offline"));
    EXPECT_EQ(panel().icon, 5003);
    EXPECT_TRUE(panel().separator);
    EXPECT_FALSE(panel().menuEnabled);
    EXPECT_TRUE(panel().menu.empty());
    EXPECT_FALSE(panel().editable);

    ConnectionControl& control = form->connectionControl();
    control.startConnection();
    EXPECT_EQ(panel().name, String(u"alice@example.test"));
    EXPECT_EQ(panel().statusText, String(u"Connecting"));
    EXPECT_TRUE(panel().separator);  // no roster yet this sign-in
    EXPECT_TRUE(panel().menuEnabled);
    ASSERT_EQ(panel().menu.size(), 1u);
    EXPECT_EQ(panel().menu[0].value, 55122);
    EXPECT_EQ(panel().menu[0].icon, 5003);
    EXPECT_EQ(panel().menu[0].text, String(u"Stop connecting"));
    EXPECT_FALSE(panel().editable);
    EXPECT_EQ(panel().picture, nullptr);

    control.rpcOnXmppOpenConnection();
    EXPECT_EQ(panel().statusText, String(u"Authorizing"));
    control.rpcOnXmppConnect();
    EXPECT_EQ(panel().statusText, String(u"Loading contacts"));
    // The panel's separator follows this flag, not the connection state. Setting it by hand
    // redraws nothing, hence the explicit update.
    control.rosterLoaded = true;
    form->updateStatusPanel();
    EXPECT_FALSE(panel().separator);

    control.rpcOnXmppReady();
    EXPECT_EQ(panel().name, String(u"alice@example.test"));
    EXPECT_EQ(panel().statusText, String(u"Online"));
    EXPECT_EQ(panel().icon, 5005);
    EXPECT_FALSE(panel().separator);
    EXPECT_TRUE(panel().menuEnabled);
    EXPECT_TRUE(panel().editable);
    EXPECT_EQ(panel().menu.size(), 8u);

    form->setOwnFullName(u"Alice Liddell");
    connection.text = u"At lunch";
    connection.show = 3;
    form->updateStatusPanel();
    EXPECT_EQ(panel().name, String(u"Alice Liddell"));
    EXPECT_EQ(panel().statusText, String(u"At lunch"));
    EXPECT_EQ(panel().icon, 5004);
    // With show 3 and the text "At lunch", the entry at index 2 is the ticked one.
    EXPECT_TRUE(panel().menu[2].checked);

    // Invisible reads so whatever the text; a show out of range has no icon.
    connection.show = 6;
    form->updateStatusPanel();
    EXPECT_EQ(panel().statusText, String(u"Invisible"));
    connection.show = 9;
    form->updateStatusPanel();
    EXPECT_EQ(panel().icon, 0);
}

TEST_F(MainFormStatusTest, ANewAccountBeingRegisteredShowsTheRegistrationDomain) {
    make();
    settings.registrationDomain = u"register.example.test";
    ConnectionControl& control = form->connectionControl();
    control.startConnection();
    control.registrationRequested = true;
    form->updateStatusPanel();
    EXPECT_EQ(panel().name, String(u"register.example.test"));
    // The domain is shown while a registration is requested and its form has not arrived. Once the
    // payload is non-empty, the name is the account's JID again.
    control.registrationFormPayload = u"<x/>";
    form->updateStatusPanel();
    EXPECT_EQ(panel().name, String(u"alice@example.test"));
}

TEST_F(MainFormStatusTest, TheReconnectCountdownFallsWithEachIdleTick) {
    make();
    signIn();
    ConnectionControl& control = form->connectionControl();
    // Failures lengthen the delay until it reaches 120 seconds. The bound of 20 attempts lets the
    // assertion below fail instead of looping forever if that value is not reached.
    for (int i = 0; i < 20 && control.reconnectDelay() != 120; ++i) {
        control.rpcOnXmppError(-1);
    }
    ASSERT_EQ(control.reconnectDelay(), 120);
    // The times add up against the 120-second wait: after 10 s, 110 are left and read as 2 min.;
    // after 60 more, 50 sec.; after another 51 the wait is overdue by one second and reads as now.
    const std::pair<std::chrono::seconds, const char16_t*> steps[] = {
        {10s, u"Reconnecting - 2 min."},
        {60s, u"Reconnecting - 50 sec."},
        {51s, u"Reconnecting now"},
    };
    for (const auto& [gone, text] : steps) {
        // The countdown reads `steadyNow`, while timers follow `source`. Moving them separately
        // ages the wait by a minute without also firing sixty idle ticks.
        steadyNow += gone;
        const int before = window->panel.updates;
        source->advance(1000);  // one tick of timer 126; the reconnect timer is far from due on this source
        EXPECT_EQ(window->panel.updates, before + 1);
        EXPECT_EQ(panel().statusText, String(text));
        EXPECT_EQ(panel().menu[0].text, String(u"Stop connecting"));
    }

    // Once the wait is over the next attempt starts, and the idle tick leaves the panel alone.
    source->advance(120000);
    EXPECT_FALSE(control.reconnectPending());
    const int before = window->panel.updates;
    source->advance(1000);
    EXPECT_EQ(window->panel.updates, before);
    EXPECT_EQ(panel().statusText, String(u"Connecting"));
}

TEST_F(MainFormStatusTest, StatusCommandsSetThePresenceOrSignOut) {
    struct Case {
        int value;
        const char16_t* data;
        int show;              // connection's show before
        const char16_t* text;  // and its text
        const char* sent;      // nothing when empty
        int edits;
    };
    // The data is the show, an "@" and the text. Thus `3@At lunch` sends show 3 with that text,
    // and `2@` sends show 2 with none. Command 55121 also opens the panel's editor, and `2@` there
    // clears the old text "Meeting". The commands just outside, 55119 and 55123, do nothing even
    // with well-formed data.
    const Case cases[] = {
        {55120, u"3@At lunch", 1, u"At lunch", "presence 3 'At lunch' 100", 0},
        {55120, u"2@", 1, u"", "presence 2 '' 100", 0},
        {55120, u"2", 1, u"", "", 0},  // no "@"
        {55121, u"2@", 1, u"Meeting", "presence 2 '' 100", 1},
        {55121, u"2", 1, u"", "", 0},
        {55119, u"1@", 1, u"", "", 0},
        {55123, u"1@", 1, u"", "", 0},
    };
    make();
    signIn();
    for (const Case& c : cases) {
        connection.show = c.show;
        connection.text = String(c.text);
        connection.sent.clear();
        const int edits = window->panel.edits;
        const int updates = window->panel.updates;
        form->onStatusCommand(c.value, String(c.data));
        // An empty `sent` has to become an empty list; a list holding one empty string would not
        // match a connection that sent nothing.
        const std::vector<std::string> expected =
            std::string(c.sent).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent};
        EXPECT_EQ(connection.sent, expected) << c.value << " " << String(c.data).toUtf8();
        EXPECT_EQ(window->panel.edits - edits, c.edits) << c.value;
        EXPECT_EQ(window->panel.updates > updates, !expected.empty()) << c.value;
    }
    EXPECT_EQ(form->connectionState(), ConnectionControl::kReady);

    // Left for last because it ends the session that the table's cases need.
    form->onStatusCommand(55122, String());
    EXPECT_EQ(form->connectionState(), ConnectionControl::kOffline);
    EXPECT_TRUE(form->loggedOff());
    EXPECT_EQ(panel().name, String(u"Sign In"));
}

TEST_F(MainFormStatusTest, GoogleMenuNamesOfPlainShowsCarryNoText) {
    // Set before `make()` and the sign-in, so that the session is a Google Talk one from its
    // start.
    settings.account = u"Google Talk";
    make();
    signIn();
    ASSERT_TRUE(form->connectionControl().isGoogleTalk());
    // A plain name decides the show and is dropped as text, whatever number precedes it:
    // `2@Available` sends show 1. Another text keeps the number, so `2@Do not call` sends show 2
    // with its text.
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"2@Available", "presence 1 '' 100"},
        {u"1@Busy", "presence 2 '' 100"},
        {u"1@Invisible", "presence 6 '' 100"},
        {u"2@Do not call", "presence 2 'Do not call' 100"},
    };
    for (const auto& [data, sent] : cases) {
        connection.sent.clear();
        form->onStatusCommand(55120, String(data));
        EXPECT_EQ(connection.sent, std::vector<std::string>{sent});
    }
    // Busy with a text: the menu offers that text under Available as well.
    connection.defaultList = {u"Working"};
    connection.dndList = {u"Do not call"};
    form->updateStatusPanel();
    EXPECT_EQ(panel().menu[1].data, String(u"1@Do not call"));
    EXPECT_EQ(panel().statusText, String(u"Do not call"));
}

TEST_F(MainFormStatusTest, AnEditedMessageKeepsTheShow) {
    make();
    signIn();
    // The edit carries no show of its own. A value other than the usual 1 proves that the current
    // one is read back and sent.
    connection.show = 2;
    form->onStatusMessageEdited(u"In a meeting");
    EXPECT_EQ(connection.sent, std::vector<std::string>{"presence 2 'In a meeting' 100"});
    EXPECT_EQ(panel().statusText, String(u"In a meeting"));
}

}  // namespace
