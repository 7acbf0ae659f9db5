/*
 * Compresses files to gzip and checks the result with the system's zcat, so that the format is
 * judged by another program and not by its own reader. Success is 0 and any failure tried here is
 * -1. A failed run must leave the folder as it was, including an older file at the target.
 */
#include "support/TestSupport.h"

#include "base/GzipFile.h"
#include "base/Random.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

using namespace quorvalen;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

TEST(GzipFileTest, TenThousandBytesComeBackThroughZcat) {
    TempDir dir;
    std::string bytes(10000, '\0');
    // Random bytes hardly compress, so the output has to carry about the full 10000 bytes.
    randomBytes(bytes.data(), bytes.size());
    writeFile(dir.file("dump"), bytes);
    writeFile(dir.file("dump.gz"), "older file that is replaced");
    // A wider mode on the old file shows that the result gets 0600 and does not inherit what it
    // replaces.
    chmod(dir.file("dump.gz").c_str(), 0644);

    ASSERT_EQ(gzipFile(String::fromUtf8(dir.file("dump")), String::fromUtf8(dir.file("dump.gz"))), 0);
    ASSERT_EQ(
        testsupport::runCommand({"zcat", dir.file("dump.gz")}, std::chrono::seconds(20), dir.file("out")), 0);
    EXPECT_EQ(readFile(dir.file("out")), bytes);
    struct stat info {};
    ASSERT_EQ(stat(dir.file("dump.gz").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(GzipFileTest, EmptyOrMissingSourceFailsAndLeavesNothingBehind) {
    TempDir dir;
    writeFile(dir.file("empty"), "");
    EXPECT_EQ(gzipFile(String::fromUtf8(dir.file("empty")), String::fromUtf8(dir.file("empty.gz"))), -1);
    EXPECT_EQ(gzipFile(String::fromUtf8(dir.file("missing")), String::fromUtf8(dir.file("missing.gz"))), -1);
    writeFile(dir.file("kept.gz"), "kept");
    EXPECT_EQ(gzipFile(String::fromUtf8(dir.file("empty")), String::fromUtf8(dir.file("kept.gz"))), -1);
    EXPECT_EQ(readFile(dir.file("kept.gz")), "kept");
    EXPECT_EQ(gzipFile(String::fromUtf8(dir.file("empty")), String::fromUtf8(dir.file("no/folder.gz"))), -1);

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before they are compared with the
    // two files made above.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty", "kept.gz"}));
}

}  // namespace
