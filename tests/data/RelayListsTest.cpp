/*
 * Checks how the STUN and TURN relay lists are read from stun.txt and turn.txt, replaced, merged
 * with an announcement and updated with probe results. Both lists live for the whole process, and
 * the set, merge and store calls write the list's file as well as changing memory. A test
 * therefore creates its TempConfigFolder before it touches a list, then compares both the list in
 * memory and the exact text of the file. Expected entries come from the relay() helper, and an
 * entry that was never probed has time 0, level 0 and latency 9999.
 */
#include "data/DataPrinters.h"
#include "data/RelayLists.h"
#include "data/TempConfigFolder.h"

#include <gtest/gtest.h>

using namespace quorvalen;

namespace {

// The three numbers are passed in the order in which a file line holds them, so "a;3478;500;80;30"
// is relay(u"a", u"3478", 500, 80, 30).
QuorvalenStunIp relay(const char16_t* host, const char16_t* port, LocalTime probeTime, int level,
                      int latency) {
    QuorvalenStunIp r(host, port);
    r.probeTime = probeTime;
    r.level = level;
    r.latency = latency;
    return r;
}

// The process keeps one list of each: each test starts with both empty, whatever the last one left.
class RelayListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both setters also write their file, so a folder separate from the test's own takes these
        // writes.
        TempConfigFolder scratch;
        setStunList({});
        setTurnList({});
    }
};

TEST_F(RelayListsTest, LoadsLinesOfFiveOrMoreFields) {
    TempConfigFolder folder;
    // Line by line: blanks around the first are trimmed; the second has four fields and is
    // dropped; extra fields after the fifth are ignored; an empty fifth field or an empty host
    // drops the line. In the last, "x" and "y" read as 0 and 99999999999 is clamped to INT_MAX.
    folder.write("stun.txt",
                 "  s1.example.org;3478;1000;100;40  \r\n"
                 "four;3478;1000;100\r\n"
                 "s2.example.org;3478;1000;90;50;extra;fields\r\n"
                 "fifth;empty;1000;90;\r\n"
                 ";3478;1;2;3\r\n"
                 "s3.example.org;19302;x;y;99999999999\r\n");
    loadStunList();
    EXPECT_EQ(getStunList(), (Vector<QuorvalenStunIp>{relay(u"s1.example.org", u"3478", 1000, 100, 40),
                                                      relay(u"s2.example.org", u"3478", 1000, 90, 50),
                                                      relay(u"s3.example.org", u"19302", 0, 0, INT_MAX)}));
    // The twin list has its own file.
    loadTurnList();
    EXPECT_TRUE(getTurnList().empty());
}

TEST_F(RelayListsTest, MergeKeepsWhatWasMeasuredAboutKnownRelays) {
    TempConfigFolder folder;
    // Host "a" is stored on two ports, so a match by host alone would give the wrong measurements.
    ASSERT_EQ(setStunList({relay(u"a", u"3478", 500, 80, 30), relay(u"b", u"3478", 600, 100, 20),
                           relay(u"a", u"19302", 700, 50, 60)}),
              0);
    EXPECT_EQ(folder.read("stun.txt"), "a;3478;500;80;30\r\nb;3478;600;100;20\r\na;19302;700;50;60\r\n");
    EXPECT_EQ(folder.mode("stun.txt"), 0600);

    // The announcement decides which relays remain and in what order, and host and port together
    // find the old measurements. So c and a:3479 start unmeasured, a:3478 keeps 500/80/30 both
    // times it is named, and b and a:19302 vanish.
    ASSERT_EQ(mergeStunList({{u"c", u"3478"}, {u"a", u"3478"}, {u"a", u"3479"}, {u"a", u"3478"}}), 0);
    const Vector<QuorvalenStunIp> merged{relay(u"c", u"3478", 0, 0, 9999), relay(u"a", u"3478", 500, 80, 30),
                                         relay(u"a", u"3479", 0, 0, 9999), relay(u"a", u"3478", 500, 80, 30)};
    EXPECT_EQ(getStunList(), merged);
    EXPECT_EQ(folder.read("stun.txt"),
              "c;3478;0;0;9999\r\na;3478;500;80;30\r\na;3479;0;0;9999\r\na;3478;500;80;30\r\n");
    EXPECT_TRUE(getTurnList().empty());

    // An empty announcement is not ignored: it clears the list and the file's content.
    ASSERT_EQ(mergeStunList({}), 0);
    EXPECT_TRUE(getStunList().empty());
    EXPECT_EQ(folder.read("stun.txt"), "");

    // The TURN list behaves the same and writes its own file.
    ASSERT_EQ(setTurnList({relay(u"t", u"19222", 1, 2, 3)}), 0);
    ASSERT_EQ(mergeTurnList({{u"t", u"19222"}, {u"u", u"19222"}}), 0);
    EXPECT_EQ(folder.read("turn.txt"), "t;19222;1;2;3\r\nu;19222;0;0;9999\r\n");
    EXPECT_EQ(folder.read("stun.txt"), "");
}

TEST_F(RelayListsTest, WhatWasWrittenIsWhatARestartReads) {
    TempConfigFolder folder;
    // The values probe the file format: a letter outside ASCII, a time that does not fit in 32
    // bits (the largest is 2147483647), and a negative time.
    const Vector<QuorvalenStunIp> list{relay(u"h\u00E9st", u"3478", 4102444800LL, 100, 12),
                                       relay(u"b", u"1", -5, 0, 9999)};
    ASSERT_EQ(setTurnList(list), 0);
    const std::string written = folder.read("turn.txt");
    // Emptying the list first means that the final comparison can only succeed with entries read
    // from the restored file.
    ASSERT_EQ(setTurnList({}), 0);
    folder.write("turn.txt", written);
    loadTurnList();
    EXPECT_EQ(getTurnList(), list);
}

TEST_F(RelayListsTest, ProbeResultsGoBackIntoTheCurrentList) {
    TempConfigFolder folder;
    ASSERT_EQ(mergeStunList({{u"a", u"1"}, {u"b", u"1"}, {u"c", u"1"}}), 0);
    Vector<QuorvalenStunIp> probed = getStunList();

    // While the probe ran, an announcement dropped "b" and added "d".
    ASSERT_EQ(mergeStunList({{u"a", u"1"}, {u"d", u"1"}, {u"c", u"1"}}), 0);

    // The prober sorted its copy best first: c, b, a.
    probed = {relay(u"c", u"1", 50, 100, 10), relay(u"b", u"1", 50, 100, 20), relay(u"a", u"1", 50, 40, 900)};
    // Results come first, in the prober's order, but only for relays still in the current list: c,
    // then a, while b is skipped. Relays without a result follow, so d ends up last and
    // unmeasured.
    ASSERT_EQ(storeStunProbeResults(probed), 0);
    const Vector<QuorvalenStunIp> stored{relay(u"c", u"1", 50, 100, 10), relay(u"a", u"1", 50, 40, 900),
                                         relay(u"d", u"1", 0, 0, 9999)};
    EXPECT_EQ(getStunList(), stored);
    EXPECT_EQ(folder.read("stun.txt"), "c;1;50;100;10\r\na;1;50;40;900\r\nd;1;0;0;9999\r\n");

    // A relay listed twice gets the same result twice.
    ASSERT_EQ(mergeTurnList({{u"x", u"1"}, {u"y", u"1"}, {u"x", u"1"}}), 0);
    // The single result for x fills both of its entries, and both move ahead of y, which has none.
    ASSERT_EQ(storeTurnProbeResults({relay(u"x", u"1", 9, 100, 5)}), 0);
    EXPECT_EQ(getTurnList(),
              (Vector<QuorvalenStunIp>{relay(u"x", u"1", 9, 100, 5), relay(u"x", u"1", 9, 100, 5),
                                       relay(u"y", u"1", 0, 0, 9999)}));
}

}  // namespace
