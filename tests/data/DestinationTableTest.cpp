/*
 * Checks how a phone number is matched to a destination through the prefixes listed in dest.txt.
 * Each test prepares a temporary configuration folder and then calls the look-up functions, the
 * first of which reads the file. That order matters: whatever is written to the file after the
 * first look-up stays unseen for the rest of the process.
 */
#include "data/DataPrinters.h"
#include "data/DestinationTable.h"
#include "data/TempConfigFolder.h"
#include "platform/Resources.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

using namespace quorvalen;

namespace {

// The table is read once per process: each test reads it in a process of its own.
using testsupport::inFreshProcess;

TEST(DestinationTableTest, LongestKnownPrefixOfTheNumber) {
    inFreshProcess([] {
        TempConfigFolder folder;
        // Spaces around prefix and name are trimmed, and a line without a tab, a prefix or a name
        // is skipped. The second line for 49 replaces the first, and the last line counts without
        // a line end. That leaves six entries: 1, 1242, 44, 49, 1809 and 1829.
        folder.write("dest.txt",
                     "1\tUnited States and Canada\r\n"
                     "1242\tBahamas\r\n"
                     "  44 \t  United Kingdom  \r\n"
                     "no tab here\r\n"
                     "  \tNo prefix\r\n"
                     "7\t   \r\n"
                     "49\tGermany\r\n"
                     "49\tDeutschland\r\n"
                     "1809\tDominican Republic\r\n"
                     "1829\tDominican Republic");
        // One leading plus is dropped, a second one stops the match. "+124" falls back to 1
        // because 124 is no entry, and "+4 4" finds nothing because spaces inside the number are
        // not skipped. "+7123" finds nothing because the line for 7 has no name.
        const struct {
            const char16_t* number;
            const char16_t* prefix;
        } cases[] = {
            {u"+12425551234", u"1242"},
            {u"12425551234", u"1242"},
            {u"+12125551234", u"1"},
            {u"+1", u"1"},
            {u"+124", u"1"},
            {u"+", u""},
            {u"", u""},
            {u"0012425551234", u""},
            {u"++12425551234", u""},
            {u"+44 20 7946", u"44"},
            {u"+4 4", u""},
            {u"+7123", u""},
            {u"+33123", u""},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(findDestinationPrefix(c.number), String(c.prefix)) << String(c.number).toUtf8();
        }
        EXPECT_EQ(getDestinationName(u"1242"), String(u"Bahamas"));
        // Names are found by the exact prefix only: 124 gives nothing, although 1 is in the table.
        EXPECT_EQ(getDestinationName(u"124"), String());
        EXPECT_EQ(getDestinationName(u"44"), String(u"United Kingdom"));
        EXPECT_EQ(getDestinationName(u"49"), String(u"Deutschland"));
        EXPECT_EQ(getDestinations().size(), 6u);

        // Loaded once: an edited file counts from the next start.
        folder.write("dest.txt", "33\tFrance\r\n");
        EXPECT_EQ(findDestinationPrefix(u"+33123"), String());
    });
}

TEST(DestinationTableTest, TheBuiltInTableFindsTheCaribbeanUnderOne) {
    inFreshProcess([] {
        TempConfigFolder folder;
        // The copy start-up makes of the built-in default.
        ASSERT_EQ(saveResourceToFile(303, String::fromUtf8(folder.file("dest.txt")), u"CONFIG"), 0);
        EXPECT_EQ(findDestinationPrefix(u"+12425551234"), String(u"1242"));
        EXPECT_EQ(getDestinationName(u"1242"), String(u"Bahamas"));
        EXPECT_EQ(findDestinationPrefix(u"+12125551234"), String(u"1"));
        EXPECT_EQ(getDestinationName(u"1"), String(u"United States and Canada"));
        // A leading 00 is not treated as a plus, so the number is matched from its first zero.
        EXPECT_EQ(findDestinationPrefix(u"00442079460000"), String());
        EXPECT_GT(getDestinations().size(), 200u);
    });
}

TEST(DestinationTableTest, AMissingFileGivesAnEmptyTable) {
    inFreshProcess([] {
        TempConfigFolder folder;
        // This look-up finds no file and still counts as the one load, which is why the file
        // written below changes nothing.
        EXPECT_EQ(findDestinationPrefix(u"+12425551234"), String());
        EXPECT_TRUE(getDestinations().empty());
        folder.write("dest.txt", "1\tUnited States and Canada\r\n");
        EXPECT_EQ(getDestinationName(u"1"), String());
    });
}

}  // namespace
