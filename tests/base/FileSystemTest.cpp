/*
 * Exercises the file helpers on real temporary folders, comparing both their results and what is
 * left on disk. Failures come back as negative numbers, in several calls the negated system error,
 * such as -2 for ENOENT. The replacing writers put new contents into a temporary file beside the
 * target and swap it in on commit, so the tests count folder entries to catch leftovers. Copy and
 * move take the target first and the source second.
 */
#include "support/TestSupport.h"

#include "base/FileSystem.h"
#include "base/ReplacementFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvalen;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

String path(const TempDir& dir, const std::string& name) {
    return String::fromUtf8(dir.file(name));
}

// The iterator skips the "." and ".." entries, so an empty folder counts as 0.
int entriesIn(const TempDir& dir) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                          std::filesystem::directory_iterator()));
}

TEST(FileSystemTest, FileSizeOfMissingEmptyFullAndFolder) {
    TempDir dir;
    writeFile(dir.file("empty"), "");
    writeFile(dir.file("five"), "12345");
    EXPECT_EQ(fileSize(path(dir, "missing")), -1);
    EXPECT_EQ(fileSize(path(dir, "empty")), 0);
    EXPECT_EQ(fileSize(path(dir, "five")), 5);
    // A folder has no file size and answers like a missing file.
    EXPECT_EQ(fileSize(String::fromUtf8(dir.path())), -1);
    // Names are text and reach the disk as UTF-8.
    writeFile(dir.file("caf\xC3\xA9.txt"), "ab");
    EXPECT_EQ(fileSize(String::fromUtf8(dir.path()) + "/" + String(u"caf\u00E9.txt")), 2);
}

TEST(FileSystemTest, CopyMoveAndDeleteReplaceOrReportTheSystemError) {
    TempDir dir;
    writeFile(dir.file("source"), "new contents");
    writeFile(dir.file("target"), "old");
    // An unusual mode, so that finding it on the target later shows that the copy took over the
    // source's permissions.
    chmod(dir.file("source").c_str(), 0640);

    EXPECT_EQ(copyFile(path(dir, "target"), path(dir, "source")), 0);
    EXPECT_EQ(readFile(dir.file("target")), "new contents");
    struct stat info {};
    ASSERT_EQ(stat(dir.file("target").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(copyFile(path(dir, "other"), path(dir, "missing")), -2);
    // The source exists here; it is the target's folder that is missing, and the error is the same
    // -2.
    EXPECT_EQ(copyFile(path(dir, "no/such/folder/x"), path(dir, "source")), -2);

    writeFile(dir.file("moved"), "stale");
    EXPECT_EQ(moveFile(path(dir, "moved"), path(dir, "source")), 0);
    EXPECT_EQ(readFile(dir.file("moved")), "new contents");
    // A move must also take the source away, unlike the copy above.
    EXPECT_EQ(fileSize(path(dir, "source")), -1);
    EXPECT_EQ(moveFile(path(dir, "x"), path(dir, "source")), -2);

    EXPECT_EQ(deleteFile(path(dir, "moved")), 0);
    EXPECT_EQ(deleteFile(path(dir, "moved")), -2);
    // No temporary file is left beside the targets.
    EXPECT_EQ(entriesIn(dir), 1);
}

TEST(FileSystemTest, ListDirectoryPutsFoldersFirstAndSortsByUnits) {
    TempDir dir;
    writeFile(dir.file("b.txt"), "");
    writeFile(dir.file("A.txt"), "");
    std::filesystem::create_directory(dir.file("z"));
    // A link to a folder is listed with a slash and sorted among the folders.
    std::filesystem::create_symlink(dir.file("z"), dir.file("link"));
    Vector<String> names;
    // The old entry must vanish: the listing replaces what the vector held and does not append to
    // it.
    names.push_back(String("stale"));
    ASSERT_EQ(listDirectory(String::fromUtf8(dir.path() + "/"), names), 0);
    // Plain unit order puts "../" before "./" ('.' is below '/').
    const Vector<String> expected = {String("../"), String("./"),    String("link/"),
                                     String("z/"),  String("A.txt"), String("b.txt")};
    EXPECT_EQ(names, expected);

    EXPECT_EQ(listDirectory(path(dir, "missing/"), names), -1);
    // A failed listing empties the vector too, so no earlier names survive it.
    EXPECT_TRUE(names.empty());
}

TEST(FileSystemTest, FileCreatedAfterComparesCreationNotModification) {
    TempDir dir;
    writeFile(dir.file("first"), "1");
    // Wait until the clock the file system stamps with has moved on.
    bool later = false;
    // Starts as a value that the later check rejects, so the call must really have stored 0.
    int error = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    do {
        // The file is removed before it is written again, because rewriting an existing file would
        // keep its creation time and the loop could never succeed.
        std::filesystem::remove(dir.file("second"));
        writeFile(dir.file("second"), "2");
        fileCreatedAfter(path(dir, "second"), path(dir, "first"), later, error);
    } while (!later && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(later);
    fileCreatedAfter(path(dir, "first"), path(dir, "second"), later, error);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(later);

    // Set beforehand to show that a failed comparison reports -1 and leaves this flag as it was.
    later = true;
    fileCreatedAfter(path(dir, "first"), path(dir, "missing"), later, error);
    EXPECT_EQ(error, -1);
    EXPECT_TRUE(later);
}

TEST(FileSystemTest, ReplacementFileKeepsTheOldContentsUntilCommitted) {
    TempDir dir;
    writeFile(dir.file("settings"), "old");
    {
        // Leaving the block without a commit must discard the temporary file and keep the target.
        ReplacementFile file;
        ASSERT_EQ(file.open(path(dir, "settings"), 0600), 0);
        ASSERT_EQ(file.write("half"), 0);
        // The write went to the temporary file, so a reader of the target still sees the old text.
        EXPECT_EQ(readFile(dir.file("settings")), "old");
    }
    EXPECT_EQ(readFile(dir.file("settings")), "old");
    EXPECT_EQ(entriesIn(dir), 1);

    EXPECT_EQ(writeFileReplacing(path(dir, "settings"), "new", 0600), 0);
    EXPECT_EQ(readFile(dir.file("settings")), "new");
    EXPECT_EQ(entriesIn(dir), 1);
    EXPECT_EQ(writeFileReplacing(path(dir, "missing/settings"), "new", 0600), -2);
}

// What a killed writer leaves is a temporary file of the replacement's own name form; only those go, and
// neither a link of that name, nor what it points to, nor a file that merely looks similar.
TEST(FileSystemTest, StaleReplacementFilesAreRemovedAndNothingElse) {
    TempDir dir;
    // The accepted form is a non-empty stem, ".tmp-" and exactly ten lower-case letters or digits.
    // Nine or eleven characters, a capital, another sign or an empty stem make the name an
    // ordinary file's.
    const struct {
        const char* name;
        bool stale;
    } names[] = {
        {"avatars.txt.tmp-0123456789", true}, {"a.tmp-abcdefghij", true},  {"a.tmp-abcdefghi", false},
        {"a.tmp-abcdefghijk", false},         {"a.tmp-ABCDEFGHIJ", false}, {".tmp-abcdefghij", false},
        {"a.tmp_abcdefghij", false},          {"vcard.tmp", false},        {"a.tmp-abcdefgh!j", false},
    };
    for (const auto& n : names) {
        EXPECT_EQ(isReplacementTemporaryName(n.name), n.stale) << n.name;
        writeFile(dir.file(n.name), "x");
    }
    writeFile(dir.file("target"), "kept");
    // The link's name has the accepted form, so only its being a link can spare it.
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link.tmp-0123456789").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    writeFile(dir.file("sub/deep.tmp-0123456789"), "x");

    // The result counts the removed files: the two marked stale in the table. The file in the
    // subfolder stays, as the search does not descend.
    EXPECT_EQ(removeStaleReplacementFiles(path(dir, "")), 2);
    for (const auto& n : names) {
        EXPECT_EQ(std::filesystem::exists(dir.file(n.name)), !n.stale) << n.name;
    }
    EXPECT_EQ(readFile(dir.file("target")), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.tmp-0123456789")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("sub/deep.tmp-0123456789")));
    EXPECT_EQ(removeStaleReplacementFiles(path(dir, "missing")), 0);
}

TEST(FileSystemTest, FixedTemporaryNameReplacesALeftoverAndNeverFollowsALink) {
    TempDir dir;
    writeFile(dir.file("settings"), "old");
    writeFile(dir.file("settings.tmp"), "torn leftover of a killed writer");
    writeFile(dir.file("elsewhere"), "not ours");
    {
        ReplacementFile file;
        // The caller names the temporary file here, so a leftover under that name has to give way.
        ASSERT_EQ(file.open(path(dir, "settings"), path(dir, "settings.tmp"), 0600), 0);
        ASSERT_EQ(file.write("new"), 0);
        ASSERT_EQ(file.commit(), 0);
    }
    EXPECT_EQ(readFile(dir.file("settings")), "new");
    // Just the target and the unrelated file remain: the commit used up the temporary name.
    EXPECT_EQ(entriesIn(dir), 2);
    struct stat info {};
    ASSERT_EQ(stat(dir.file("settings").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Writing through this link would overwrite the unrelated file, so opening must replace the
    // link itself.
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("settings.tmp").c_str()), 0);
    {
        ReplacementFile file;
        ASSERT_EQ(file.open(path(dir, "settings"), path(dir, "settings.tmp"), 0600), 0);
        ASSERT_EQ(file.write("newer"), 0);
        ASSERT_EQ(file.commit(), 0);
    }
    EXPECT_EQ(readFile(dir.file("settings")), "newer");
    EXPECT_EQ(readFile(dir.file("elsewhere")), "not ours");

    // A folder where the temporary file belongs cannot be cleared away: the target stays as it was.
    ASSERT_EQ(mkdir(dir.file("settings.tmp").c_str(), 0700), 0);
    ReplacementFile blocked;
    // Only the sign is checked, not which system error it was.
    EXPECT_LT(blocked.open(path(dir, "settings"), path(dir, "settings.tmp"), 0600), 0);
    EXPECT_EQ(readFile(dir.file("settings")), "newer");
}

}  // namespace
