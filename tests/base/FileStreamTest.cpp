/*
 * Writes, reads and reopens real files in a temporary folder through the two stream classes. The
 * calls report by number: open gives 0 or -1, read and write give the count of bytes moved or -1,
 * and a read at the end of the file gives 0. Readers may share a file, but a writer needs it
 * alone, so the tests end one stream's life or close it before opening the next.
 */
#include "support/TestSupport.h"

#include "base/FileInputStream.h"
#include "base/FileOutputStream.h"
#include "base/String.h"

#include <gtest/gtest.h>

#include <string>

using quorvalen::FileInputStream;
using quorvalen::FileOutputStream;
using quorvalen::String;

namespace {

String pathOf(const std::string& path) {
    return String::fromUtf8(path);
}

TEST(FileStreamTest, WritesAndReadsBackBytes) {
    testsupport::TempDir dir;
    const String path = pathOf(dir.file("caf\xC3\xA9.txt"));  // a non-ASCII name reaches the disk as UTF-8
    // The explicit length keeps the zero byte; without it the string would stop after the first
    // letter.
    const std::string bytes("a\0\xFF\r\nz", 6);
    {
        // The block destroys the writer before the reader opens the same path, which would
        // otherwise be refused.
        FileOutputStream out;
        ASSERT_EQ(out.open(path), 0);
        EXPECT_EQ(out.write(bytes.data(), 0, static_cast<int>(bytes.size())), 6);
        EXPECT_EQ(out.write(bytes.data(), 0, 0), 0);
    }
    EXPECT_EQ(testsupport::readFile(dir.file("caf\xC3\xA9.txt")), bytes);

    FileInputStream in;
    ASSERT_EQ(in.open(path), 0);
    char buffer[16] = {};
    // The offset shifts where the bytes land in the buffer: six bytes arrive at index 2, with room
    // for 14.
    EXPECT_EQ(in.read(buffer, 2, 16 - 2), 6);
    EXPECT_EQ(std::string(buffer + 2, 6), bytes);
    EXPECT_EQ(in.read(buffer, 0, 16), 0);
}

TEST(FileStreamTest, OpenTruncatesAnExistingFile) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.file("f"), "old content"));
    FileOutputStream out;
    ASSERT_EQ(out.open(pathOf(dir.file("f"))), 0);
    ASSERT_EQ(out.write("new", 0, 3), 3);
    out.close();
    EXPECT_EQ(testsupport::readFile(dir.file("f")), "new");
}

TEST(FileStreamTest, FailuresAreMinusOne) {
    testsupport::TempDir dir;
    FileInputStream in;
    char buffer[4];
    EXPECT_EQ(in.read(buffer, 0, 4), -1);  // never opened
    EXPECT_EQ(in.open(pathOf(dir.file("missing"))), -1);
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.read(buffer, 0, 4), -1);
    EXPECT_EQ(in.open(pathOf(dir.path())), -1);  // a folder is not a file
    EXPECT_EQ(in.open(String()), -1);

    FileOutputStream out;
    EXPECT_EQ(out.write("x", 0, 1), -1);  // never opened
    EXPECT_EQ(out.open(pathOf(dir.file("no/such/folder"))), -1);
    EXPECT_EQ(out.open(pathOf(dir.path())), -1);
    // A full disk that accepts nothing: /dev/full fails every write with ENOSPC.
    ASSERT_EQ(out.open(String(u"/dev/full")), 0);
    EXPECT_EQ(out.write("0123456789", 0, 10), -1);
}

TEST(FileStreamTest, AFileBeingWrittenCannotBeOpenedAgain) {
    testsupport::TempDir dir;
    const String path = pathOf(dir.file("shared"));
    ASSERT_TRUE(testsupport::writeFile(dir.file("shared"), "content"));

    {
        FileInputStream reader;
        FileInputStream secondReader;
        ASSERT_EQ(reader.open(path), 0);
        EXPECT_EQ(secondReader.open(path), 0);  // readers share
        FileOutputStream writer;
        EXPECT_EQ(writer.open(path), -1);
        EXPECT_EQ(testsupport::readFile(dir.file("shared")),
                  "content");  // the refused open truncated nothing
    }

    // The readers are gone with their block, so the same path can now be opened for writing.
    FileOutputStream writer;
    ASSERT_EQ(writer.open(path), 0);
    FileInputStream reader;
    FileOutputStream secondWriter;
    EXPECT_EQ(reader.open(path), -1);
    EXPECT_EQ(secondWriter.open(path), -1);
    writer.close();
    // Closing the writer frees the file, and a stream whose open failed can be opened again.
    EXPECT_EQ(reader.open(path), 0);
}

}  // namespace
