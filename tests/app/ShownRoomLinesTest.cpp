// What a room's window shows, against the history a join again brings: the lines already on the page are
// recognised in order, new ones are not, and only a rejoin matches at all.
#include "app/ShownRoomLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvalen {
namespace {

/// One line as "nick:text".
using Lines = std::vector<std::string>;

void add(ShownRoomLines& shown, const std::string& line) {
    const auto colon = line.find(':');
    shown.add(String::fromUtf8(line.substr(0, colon)), String::fromUtf8(line.substr(colon + 1)));
}

/// The history lines that are new to a page that showed `page` before the join.
Lines newLines(const Lines& page, const Lines& history) {
    ShownRoomLines shown;
    for (const std::string& line : page) {
        add(shown, line);
    }
    shown.startRejoin();
    Lines out;
    for (const std::string& line : history) {
        const auto colon = line.find(':');
        if (!shown.isRepeat(String::fromUtf8(line.substr(0, colon)),
                            String::fromUtf8(line.substr(colon + 1)))) {
            out.push_back(line);
            add(shown, line);  // as the room's window does with what it shows
        }
    }
    return out;
}

TEST(ShownRoomLinesTest, HistoryShowsOnlyWhatThePageDoesNotShowYet) {
    struct Case {
        const char* name;
        Lines page;
        Lines history;
        Lines shown;
    };
    const std::vector<Case> cases = {
        {"all seen", {"bob:a", "amy:b"}, {"bob:a", "amy:b"}, {}},
        {"the end of the page, then what was said meanwhile",
         {"bob:a", "amy:b", "bob:c"},
         {"amy:b", "bob:c", "bob:d"},
         {"bob:d"}},
        {"the same text from another nick is another line", {"bob:hi"}, {"amy:hi"}, {"amy:hi"}},
        {"a text said again meanwhile is new",
         {"bob:ok", "amy:bye"},
         {"bob:ok", "amy:bye", "bob:ok"},
         {"bob:ok"}},
        {"a line said twice meanwhile is new twice",
         {"bob:a"},
         {"bob:a", "amy:x", "amy:x"},
         {"amy:x", "amy:x"}},
        {"history older than the page",
         {"bob:a", "bob:b"},
         {"amy:old", "bob:a", "bob:b", "amy:new"},
         {"amy:old", "amy:new"}},
        {"an empty page", {}, {"bob:a"}, {"bob:a"}},
        {"repeats keep the page's order",
         {"bob:p", "bob:a", "bob:q"},
         {"bob:a", "bob:q", "bob:p"},
         {"bob:p"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(newLines(c.page, c.history), c.shown) << c.name;
    }
}

TEST(ShownRoomLinesTest, OnlyARejoinMatchesAndItEnds) {
    ShownRoomLines shown;
    add(shown, "bob:a");
    EXPECT_FALSE(shown.rejoining());
    EXPECT_FALSE(shown.isRepeat(u"bob", u"a")) << "a first join shows all its history";
    shown.startRejoin();
    EXPECT_TRUE(shown.rejoining());
    EXPECT_TRUE(shown.isRepeat(u"bob", u"a"));
    EXPECT_FALSE(shown.isRepeat(u"bob", u"a")) << "each line of the page matches once";
    shown.endRejoin();
    EXPECT_FALSE(shown.rejoining());
    // A page made afresh has nothing to match.
    shown.clear();
    shown.startRejoin();
    EXPECT_FALSE(shown.rejoining());
    EXPECT_FALSE(shown.isRepeat(u"bob", u"a"));
}

TEST(ShownRoomLinesTest, ThePageKeepsItsNewestLinesOnly) {
    ShownRoomLines shown;
    for (int i = 0; i < ShownRoomLines::kKept + 10; ++i) {
        shown.add(u"bob", String::number(i));
    }
    shown.startRejoin();
    EXPECT_FALSE(shown.isRepeat(u"bob", u"5")) << "forgotten";
    EXPECT_TRUE(shown.isRepeat(u"bob", u"10"));
    // Lines going while a rejoin runs keep the match in place.
    shown.add(u"bob", u"new");
    EXPECT_TRUE(shown.isRepeat(u"bob", u"11"));
    EXPECT_FALSE(shown.isRepeat(u"bob", u"new")) << "shown during the rejoin: not from before it";
}

}  // namespace
}  // namespace quorvalen
