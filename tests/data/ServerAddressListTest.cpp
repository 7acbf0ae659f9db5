/*
 * Checks the server address list kept in ip.txt: its parsing, its date line, replacing and
 * merging, lookups, and what happens when the file cannot be written. The list and its date are
 * held once per process, so tests set them up through saveIpList(), whose last argument chooses
 * between replacing (true) and merging (false). That call updates memory and file together, while
 * loadIpList() adds the file's entries to those already in memory. A test that reads a file back
 * therefore has to empty the list first.
 */
#include "data/DataPrinters.h"
#include "data/ServerAddressList.h"
#include "data/TempConfigFolder.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quorvalen;

namespace {

// The process keeps one list: each test starts with it empty, whatever the last one left.
class ServerAddressListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptying the list writes ip.txt too, and this folder keeps that write out of the one the
        // test creates.
        TempConfigFolder scratch;
        saveIpList({}, 0, true);
    }
};

TEST_F(ServerAddressListTest, LoadsTheDateAndTheWellFormedLines) {
    TempConfigFolder folder;
    // A line needs an address and a port around its first colon, so ":5222", "b.example.org:", "no
    // colon" and the blank line are dropped, while "c.example.org:5222:extra" gets the port
    // "5222:extra". The last line counts although no line break ends it.
    folder.write("ip.txt",
                 "#date=1234\r\n"
                 "  a.example.org:5222  \r\n"
                 ":5222\r\n"
                 "b.example.org:\r\n"
                 "no colon\r\n"
                 "\r\n"
                 "c.example.org:5222:extra\r\n"
                 "#date=99999999999999999999\r\n"
                 "10.0.0.1:443");
    loadIpList();
    EXPECT_EQ(getIpList(),
              (Vector<QuorvalenIp>{
                  {u"a.example.org", u"5222"}, {u"c.example.org", u"5222:extra"}, {u"10.0.0.1", u"443"}}));
    EXPECT_EQ(getIpListDate(), INT64_MAX);  // the last date line wins, clamped

    folder.write("ip.txt", "#date=x\r\n");
    loadIpList();  // appends, the date is read anew
    // A date without digits reads as 0; the earlier INT64_MAX does not survive.
    EXPECT_EQ(getIpListDate(), 0);
    // The second file adds no address, so these are the three entries of the first load.
    EXPECT_EQ(getIpList().count(), 3);
}

TEST_F(ServerAddressListTest, AFreshInstallationStartsEmpty) {
    TempConfigFolder folder;
    // Resource 304 serves as the first ip.txt, and loading it must give neither addresses nor a
    // date.
    ASSERT_EQ(saveResourceToFile(304, String::fromUtf8(folder.file("ip.txt")), u"CONFIG"), 0);
    loadIpList();
    EXPECT_TRUE(getIpList().empty());
    EXPECT_EQ(getIpListDate(), 0);

    // This folder has no ip.txt at all, which must also leave the list empty.
    TempConfigFolder missing;
    loadIpList();
    EXPECT_TRUE(getIpList().empty());
}

TEST_F(ServerAddressListTest, MergeMatchesByAddressAndReplaceTakesTheListAsItIs) {
    TempConfigFolder folder;
    // The addresses are deliberately unsorted, to show that the given order is kept in memory and
    // in the file.
    ASSERT_EQ(saveIpList({{u"Y", u"5222"}, {u"X", u"443"}, {u"Z", u"5222"}}, 100, true), 0);
    EXPECT_EQ(folder.read("ip.txt"), "#date=100\r\nY:5222\r\nX:443\r\nZ:5222\r\n");
    EXPECT_EQ(folder.mode("ip.txt"), 0600);

    // The stored X with another port is dropped because its address is known.
    ASSERT_EQ(saveIpList({{u"X", u"5222"}, {u"X", u"5223"}}, 200, false), 0);
    const Vector<QuorvalenIp> merged{{u"X", u"5222"}, {u"X", u"5223"}, {u"Y", u"5222"}, {u"Z", u"5222"}};
    EXPECT_EQ(getIpList(), merged);
    EXPECT_EQ(getIpListDate(), 200);
    EXPECT_EQ(folder.read("ip.txt"), "#date=200\r\nX:5222\r\nX:5223\r\nY:5222\r\nZ:5222\r\n");

    // Replacing with nothing still writes the date line, so the date outlives the addresses.
    ASSERT_EQ(saveIpList({}, 300, true), 0);
    EXPECT_TRUE(getIpList().empty());
    EXPECT_EQ(folder.read("ip.txt"), "#date=300\r\n");

    // What was written is what a restart reads.
    ASSERT_EQ(saveIpList(merged, 400, true), 0);
    const std::string written = folder.read("ip.txt");
    // Without this, loading would append to the four entries in memory and give eight.
    ASSERT_EQ(saveIpList({}, 0, true), 0);
    folder.write("ip.txt", written);
    loadIpList();
    EXPECT_EQ(getIpList(), merged);
    EXPECT_EQ(getIpListDate(), 400);
}

TEST_F(ServerAddressListTest, PickRemoveAndContains) {
    TempConfigFolder folder;
    saveIpList({{u"A", u"1"}, {u"B", u"2"}, {u"A", u"3"}}, 1, true);
    const std::string file = folder.read("ip.txt");

    // Positions count from 0, so 0 to 2 are valid here; outside them the result is an empty entry.
    EXPECT_EQ(getIpAt(1), QuorvalenIp(u"B", u"2"));
    EXPECT_EQ(getIpAt(-1), QuorvalenIp());
    EXPECT_EQ(getIpAt(3), QuorvalenIp());

    // An empty query is contained in any list. Otherwise address and port must match as a pair: A
    // and port 2 both occur, but not together, and case counts.
    EXPECT_TRUE(ipListContainsAll({}));
    EXPECT_TRUE(ipListContainsAll({{u"A", u"3"}, {u"B", u"2"}}));
    EXPECT_FALSE(ipListContainsAll({{u"A", u"2"}}));
    EXPECT_FALSE(ipListContainsAll({{u"a", u"1"}}));

    removeIp(u"A");  // the later of the two only
    EXPECT_EQ(getIpList(), (Vector<QuorvalenIp>{{u"A", u"1"}, {u"B", u"2"}}));
    removeIp(u"b");  // exact match only
    // The remaining A:1 goes with this second call, as each call removes one entry.
    removeIp(u"A");
    EXPECT_EQ(getIpList(), (Vector<QuorvalenIp>{{u"B", u"2"}}));
    EXPECT_EQ(folder.read("ip.txt"), file);  // in memory only
}

TEST_F(ServerAddressListTest, AListThatCannotBeWrittenIsStillKeptInMemory) {
    TempConfigFolder folder;
    saveIpList({{u"A", u"1"}}, 1, true);
    // With the folder gone, the next save has nowhere to put its file.
    std::filesystem::remove_all(folder.file(""));
    // The negative result reports the failed write, yet the merge and the new date have already
    // taken effect in memory.
    EXPECT_LT(saveIpList({{u"B", u"2"}}, 2, false), 0);
    EXPECT_EQ(getIpList(), (Vector<QuorvalenIp>{{u"B", u"2"}, {u"A", u"1"}}));
    EXPECT_EQ(getIpListDate(), 2);
}

}  // namespace
