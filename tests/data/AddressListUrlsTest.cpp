/*
 * Checks how a URL list is loaded, filtered and saved, with url.txt in a temporary configuration
 * folder as its file. Loading takes non-blank lines without checking their scheme, while
 * setUrlList admits https addresses alone, reports whether it took the list and rewrites the file.
 * The list outlives a test, so the fixture empties it first, and each test creates its
 * TempConfigFolder before it touches list or file.
 */
#include "data/AddressListUrls.h"
#include "data/DataPrinters.h"
#include "data/TempConfigFolder.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>

using namespace quorvalen;

namespace {

// The process keeps one list: each test starts with it empty, whatever the last one left.
class AddressListUrlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An accepted list is also written to url.txt, even an empty one, so a folder must be in
        // place before the reset.
        TempConfigFolder scratch;
        setUrlList({});
    }
};

TEST_F(AddressListUrlsTest, LoadSkipsBlankLinesAndTrimsSpaces) {
    TempConfigFolder folder;
    // The empty and the all-space line vanish and the fourth line loses two spaces at each end.
    // The tab before x stays, because spaces alone are trimmed.
    folder.write("url.txt",
                 "https://a.example.org/list\r\n\r\n     \r\n  https://b.example.org/list  \r\n\tx\r\n");
    loadUrlList();
    EXPECT_EQ(getUrlList(),
              (Vector<String>{u"https://a.example.org/list", u"https://b.example.org/list", u"\tx"}));
}

TEST_F(AddressListUrlsTest, TheBuiltInListIsHttpsOnly) {
    TempConfigFolder folder;
    ASSERT_EQ(saveResourceToFile(306, String::fromUtf8(folder.file("url.txt")), u"CONFIG"), 0);
    loadUrlList();
    const Vector<String> urls = getUrlList();
    EXPECT_EQ(urls.count(), 3);
    // What the bot could send in its place is held to the same rule.
    EXPECT_TRUE(setUrlList(urls));
    // setUrlList also returns true when it drops some entries, so this comparison is what shows
    // that all three passed.
    EXPECT_EQ(getUrlList(), urls);
}

TEST_F(AddressListUrlsTest, SetStoresOnlyHttpsAddresses) {
    TempConfigFolder folder;
    // The scheme matches in either case and is stored as written. A line break inside an entry
    // would make two lines of url.txt.
    EXPECT_TRUE(
        setUrlList({u"https://a.example.org/list", u"http://b.example.org/list", u"HTTPS://C.example.org",
                    u"https://", u"ftp://d.example.org", u"https://e.example.org/a b",
                    String(u"https://f.example.org/\r\nhttps://g.example.org/"), u" https://h.example.org"}));
    EXPECT_EQ(getUrlList(), (Vector<String>{u"https://a.example.org/list", u"HTTPS://C.example.org"}));
    EXPECT_EQ(folder.read("url.txt"), "https://a.example.org/list\r\nHTTPS://C.example.org\r\n");
    EXPECT_EQ(folder.mode("url.txt"), 0600);

    // Nothing acceptable: the list that works stays.
    EXPECT_FALSE(setUrlList({u"http://evil.example.org/list"}));
    EXPECT_EQ(getUrlList().count(), 2);
    EXPECT_EQ(folder.read("url.txt"), "https://a.example.org/list\r\nHTTPS://C.example.org\r\n");

    // An empty list is a valid request to clear, unlike a list whose entries were all refused.
    EXPECT_TRUE(setUrlList({}));
    EXPECT_TRUE(getUrlList().empty());
    EXPECT_EQ(folder.read("url.txt"), "");
}

}  // namespace
