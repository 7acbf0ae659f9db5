/*
 * Text files are written to a temporary directory and read back line by line, decoded from UTF-8.
 * The cases cover what ends a line, cuts at block and buffer limits, and the reader's state after
 * a failed open.
 */
#include "support/TestSupport.h"

#include "base/String.h"
#include "base/TextReader.h"

#include <gtest/gtest.h>

#include <vector>

using quorvalen::String;
using quorvalen::TextReader;

namespace {

// The line starts as stale to prove that the final, failing readLine empties it, and one more call
// shows that the end is lasting. EXPECT is used since ASSERT can't stand in a function that
// returns a value.
std::vector<std::u16string> readLines(const std::string& content, int capacity = 1024) {
    testsupport::TempDir dir;
    const std::string path = dir.file("list.txt");
    EXPECT_TRUE(testsupport::writeFile(path, content));
    TextReader reader(capacity);
    EXPECT_EQ(reader.open(String::fromUtf8(path)), 0);
    std::vector<std::u16string> lines;
    String line(u"stale");
    while (reader.readLine(line)) {
        lines.push_back(line.units());
    }
    EXPECT_TRUE(line.isEmpty());
    EXPECT_FALSE(reader.readLine(line));
    return lines;
}

using Lines = std::vector<std::u16string>;

// A closing CR LF adds no empty line after it, and a last line without one is still returned. Only
// the CR directly before the LF is dropped, so a CR CR LF leaves one CR in the text. A byte order
// mark is kept as U+FEFF.
TEST(TextReaderTest, OnlyCrLfEndsALine) {
    struct Case {
        std::string content;
        Lines lines;
    };
    const Case cases[] = {
        {"a\r\nb", {u"a", u"b"}},
        {"a\r\n", {u"a"}},
        {"\r\n\r\n", {u"", u""}},
        {"", {}},
        {"one\ntwo\rthree", {u"one\ntwo\rthree"}},
        {"a\r\r\nb\n\r\n", {u"a\r", u"b\n"}},
        {std::string("x\0y\r\n", 5), {std::u16string(u"x\0y", 3)}},
        {"\xEF\xBB\xBFkey=value\r\n", {u"\ufeffkey=value"}},
        {"caf\xC3\xA9\r\n\xE2\x82\xAC", {u"caf\u00e9", u"\u20ac"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readLines(c.content), c.lines) << testing::PrintToString(c.content);
    }
}

TEST(TextReaderTest, CharactersAndLineEndsCutByTheReadBlocksStayWhole) {
    // The decoder reads 1024 bytes at a time: put the cut inside a two-byte character and inside a CR LF.
    std::string split(1023, 'a');
    // After 1023 letters, 0xC3 is the last byte of the first block and 0xA9 the first of the next.
    split += "\xC3\xA9\r\nnext";
    EXPECT_EQ(readLines(split), (Lines{std::u16string(1023, u'a') + u"\u00e9", u"next"}));

    std::string crlf(1023, 'b');
    // Here the CR ends the first block and the LF opens the second.
    crlf += "\r\nnext";
    EXPECT_EQ(readLines(crlf), (Lines{std::u16string(1023, u'b'), u"next"}));
}

TEST(TextReaderTest, ALineLongerThanTheBufferIsReturnedWholeAndReadingGoesOn) {
    const std::string longLine(5000, 'L');
    // The capacity of 16 is far below the 5000 units, so the line must be gathered over several
    // fills.
    Lines lines = readLines("short\r\n" + longLine + "\r\nafter\r\nlast", 16);
    EXPECT_EQ(lines, (Lines{u"short", std::u16string(5000, u'L'), u"after", u"last"}));
}

TEST(TextReaderTest, AMissingFileOrNoOpenReadsNothing) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.file("good.txt"), "kept\r\nrest\r\n"));
    TextReader reader;
    String line;
    EXPECT_FALSE(reader.readLine(line));

    ASSERT_EQ(reader.open(String::fromUtf8(dir.file("good.txt"))), 0);
    // Reading just one line leaves rest unread, which the failed open below must discard.
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, String(u"kept"));
    // A failed open must not hand out what is still buffered from the file before.
    EXPECT_EQ(reader.open(String::fromUtf8(dir.file("missing.txt"))), -1);
    EXPECT_FALSE(reader.readLine(line));
    EXPECT_TRUE(line.isEmpty());
}

}  // namespace
