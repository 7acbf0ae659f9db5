/*
 * Compares the texts, icons and menu entries of the user's own presence with literal tables. The
 * menu and show tests pass `english` as the text lookup, so the expected wording comes from one
 * small table here. Expected menus are built entry by entry with `item` and compared as whole
 * lists, so order, separators and check marks all count. `PrintTo` makes a failed comparison
 * readable.
 */
#include "app/OwnStatus.h"
#include "app/PresenceShow.h"
#include "support/StringPrinter.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

using namespace quorvalen;

namespace quorvalen {
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// StatusMenuEntry. A checked entry prints as 55120 5004 'Away' '3@At lunch' checked.
void PrintTo(const StatusMenuEntry& e, std::ostream* os) {
    *os << (e.separator ? "---" : "") << e.value << " " << e.icon << " '" << e.text.toUtf8() << "' '"
        << e.data.toUtf8() << "'" << (e.checked ? " checked" : "");
}
}  // namespace quorvalen

namespace {

String english(int n) {
    static const std::map<int, const char16_t*> texts = {
        {96, u"Custom message"}, {157, u"Sign out"}, {251, u"Online"}, {252, u"Free for chat"},
        {253, u"Do Not Disturb"}, {254, u"Away"}, {255, u"Not available"}, {388, u"Available"},
        {389, u"Busy"}, {416, u"Invisible"}, {510, u"Offline"},
    };
    // `at` throws for a number that is not in the table, so a menu asking for an unexpected text
    // fails the test instead of showing a blank entry.
    return String(texts.at(n));
}

StatusMenuEntry item(int value, int icon, const char16_t* text, const char16_t* data, bool checked = false) {
    return StatusMenuEntry::make(value, icon, String(text), String(data), checked);
}

const StatusMenuEntry kSeparator = StatusMenuEntry::makeSeparator();
const StatusMenuEntry kSignOut = item(55122, 5003, u"Sign out", u"");

TEST(ReconnectCountdown, MinutesAboveAMinuteRoundedUpThenSecondsThenNow) {
    // Minutes start strictly above 60: 61 and 110 both round up to 2 min., while 60 is still shown
    // as seconds.
    const std::pair<int, const char16_t*> cases[] = {
        {110, u"Reconnecting - 2 min."},  // 120 s delay, 10 s gone
        {50, u"Reconnecting - 50 sec."},  // 70 s gone
        {61, u"Reconnecting - 2 min."},
        {60, u"Reconnecting - 60 sec."},
        {1, u"Reconnecting - 1 sec."},
        {0, u"Reconnecting now"},
        {-1, u"Reconnecting now"},  // 121 s gone
        {900, u"Reconnecting - 15 min."},
    };
    for (const auto& [left, text] : cases) {
        EXPECT_EQ(reconnectCountdownText(u"Reconnecting", left), String(text)) << left;
    }
}

// Each entry's data is its show number, an '@' and the current text. Invisible has icon 0 in the
// menu, although `presenceShowIcon(6)` gives 5003.
TEST(StatusMenu, SixShowsKeepTheCurrentTextAndCheckTheCurrentShow) {
    const Vector<StatusMenuEntry> expected = {
        item(55120, 5005, u"Online", u"1@At lunch"),
        item(55120, 5005, u"Free for chat", u"4@At lunch"),
        item(55120, 5004, u"Away", u"3@At lunch", true),
        item(55120, 5004, u"Not available", u"5@At lunch"),
        item(55120, 5002, u"Do Not Disturb", u"2@At lunch"),
        item(55120, 0, u"Invisible", u"6@At lunch"),
        kSeparator,
        kSignOut,
    };
    EXPECT_EQ(statusMenu(3, u"At lunch", english), expected);
}

TEST(StatusMenu, GoogleBusyWithATextOffersItOnceUnderAvailableAndChecksItUnderBusy) {
    const Vector<String> defaults = {u"Working", u"In a meeting", u"Available"};
    const Vector<String> dnd = {u"In a meeting", u"Busy", u"Do not call"};
    // The "Available" and "Busy" found in the lists add no second plain entry. "In a meeting"
    // stands in both lists, but only its Busy entry is checked because the current show is 2.
    const Vector<StatusMenuEntry> expected = {
        item(55120, 5005, u"Available", u"1@"),
        item(55120, 5005, u"In a meeting", u"1@In a meeting"),
        item(55120, 5005, u"Working", u"1@Working"),
        item(55121, 5005, u"Custom message...", u"1@"),
        kSeparator,
        item(55120, 5002, u"Busy", u"2@"),
        item(55120, 5002, u"In a meeting", u"2@In a meeting", true),
        item(55120, 5002, u"Do not call", u"2@Do not call"),
        item(55121, 5002, u"Custom message...", u"2@"),
        kSeparator,
        kSignOut,
    };
    EXPECT_EQ(googleStatusMenu(2, u"In a meeting", defaults, dnd, english), expected);
}

TEST(StatusMenu, GoogleAvailableWithoutATextChecksAvailableOnly) {
    const Vector<String> defaults = {u"Working"};
    // The plain and the custom entry both carry 1@; their values, 55120 and 55121, tell them
    // apart, and only the plain one is checked.
    const Vector<StatusMenuEntry> expected = {
        item(55120, 5005, u"Available", u"1@", true),
        item(55120, 5005, u"Working", u"1@Working"),
        item(55121, 5005, u"Custom message...", u"1@"),
        kSeparator,
        item(55120, 5002, u"Busy", u"2@"),
        item(55121, 5002, u"Custom message...", u"2@"),
        kSeparator,
        kSignOut,
    };
    EXPECT_EQ(googleStatusMenu(1, u"", defaults, {}, english), expected);
}

TEST(PresenceShow, TextsAndIconsOfEveryShow) {
    struct Case {
        int show;
        const char16_t* text;
        const char16_t* google;
        int icon;
    };
    const Case cases[] = {
        {0, u"Offline", u"Offline", 5003},       {1, u"Online", u"Available", 5005},
        {2, u"Do Not Disturb", u"Busy", 5002},   {3, u"Away", u"Idle", 5004},
        {4, u"Free for chat", u"Chatty", 5005},  {5, u"Not available", u"Idle", 5004},
        {6, u"Invisible", u"Invisible", 5003},   {7, u"", u"", 5003},
        {-1, u"", u"", 5003},
    };
    // Shows 3 and 5 keep separate normal texts but share "Idle" in the Google wording. Numbers
    // outside 0 to 6 give no text and the same icon as Offline.
    for (const Case& c : cases) {
        EXPECT_EQ(presenceShowText(c.show, false, english), String(c.text)) << c.show;
        EXPECT_EQ(presenceShowText(c.show, true, english), String(c.google)) << c.show;
        EXPECT_EQ(presenceShowIcon(c.show), c.icon) << c.show;
    }
}

}  // namespace
