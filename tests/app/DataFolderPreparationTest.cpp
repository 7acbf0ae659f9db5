/*
 * Runs prepareDataFolder and collectDiagnosticLog on real files below a temporary folder that
 * XDG_DATA_HOME points to. The base fixture sets up that folder and builds paths in it, and two
 * derived fixtures add table rows for blocked steps and for logs. The tests compare the files with
 * the built-in resources, look at inodes and times to notice rewriting, and kill a child process
 * in the middle of its work to see what stays on disk. A return of 0 means the folder is complete;
 * other codes name the step that failed.
 */
#include "support/TestSupport.h"

#include "app/DataFolderPreparation.h"
#include "app/DiagnosticLog.h"
#include "base/DataFolders.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvalen;
using namespace testsupport;

namespace {

// The tests of a complete folder walk this list, so a new default file is covered once its name is
// added. The order matters to the blocked cases further down, which expect the file before the
// blocked one to be written already.
const char* const kDefaultFiles[] = {
    "images/avatar_small_blue.png",
    "images/avatar_small_green.png",
    "images/avatar_small_red.png",
    "images/avatar_small_yellow.png",
    "images/avatar_medium_blue.png",
    "images/avatar_medium_green.png",
    "images/avatar_medium_red.png",
    "images/avatar_medium_yellow.png",
    "images/avatar_large_blue.png",
    "images/avatar_large_green.png",
    "images/avatar_large_red.png",
    "images/avatar_large_yellow.png",
    "images/online.png",
    "images/away.png",
    "images/busy.png",
    "images/offline.png",
    "sounds/incoming_call.wav",
    "sounds/message.wav",
    "sounds/ringing_tones.wav",
    "config/conferences.txt",
    "config/dest.txt",
    "config/sip.txt",
    "config/url.txt",
    "config/ip.txt",
    "smiles/smiles.txt",
    "smiles/smiles.png",
};

// The string is built with its length, so zero bytes inside a sound are kept and it can be
// compared with a file read back whole.
std::string resourceBytes(const char* type, int id) {
    QByteArray bytes;
    resourceData(type, id, bytes);
    return bytes.toStdString();
}

class DataFolderPreparationTest : public ::testing::Test {
protected:
    // An empty name gives the data folder itself with its trailing slash, the form in which
    // dataFolder() is expected to return it.
    std::string path(const std::string& name) const {
        return folder_.path() + "/Halvermoss/Quorvalen/" + name;
    }

    // Must stay declared before dataHome_: members are initialised in this order, and dataHome_
    // needs the folder's path. They are destroyed in reverse, so the folder outlasts the variable
    // that points to it.
    TempDir folder_;
    ScopedEnv dataHome_{"XDG_DATA_HOME", folder_.path().c_str()};
};

TEST_F(DataFolderPreparationTest, WritesEveryDefaultFileIntoAFreshFolder) {
    ASSERT_EQ(prepareDataFolder(), 0);
    EXPECT_EQ(dataFolder().toUtf8(), path(""));
    for (const char* name : kDefaultFiles) {
        EXPECT_FALSE(readFile(path(name)).empty()) << name;
    }
    // Pictures are saved again as PNG; sounds and lists are the resources' bytes.
    EXPECT_EQ(readFile(path("images/online.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(readFile(path("sounds/message.wav")), resourceBytes("WAVE", 310));
    EXPECT_EQ(readFile(path("config/url.txt")), resourceBytes("CONFIG", 306));
    EXPECT_EQ(readFile(path("config/ip.txt")), resourceBytes("CONFIG", 304));
    EXPECT_EQ(readFile(path("smiles/smiles.txt")), resourceBytes("SMILES", 308));
}

// Being there is not enough for a list to be kept: one of zero length counts as missing, while one
// with content stays even though it differs from the resource.
TEST_F(DataFolderPreparationTest, AnEmptyListIsRewrittenAndOneWithContentKept) {
    std::filesystem::create_directories(path("config"));
    ASSERT_TRUE(writeFile(path("config/url.txt"), ""));
    ASSERT_TRUE(writeFile(path("config/dest.txt"), "my own destinations\r\n"));
    ASSERT_EQ(prepareDataFolder(), 0);
    EXPECT_EQ(readFile(path("config/url.txt")), resourceBytes("CONFIG", 306));
    EXPECT_EQ(readFile(path("config/dest.txt")), "my own destinations\r\n");
}

TEST_F(DataFolderPreparationTest, NothingIsRewrittenWhenEveryFileIsThere) {
    ASSERT_EQ(prepareDataFolder(), 0);
    // Back-dated, so a rewrite in the same second still shows.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    std::map<std::string, ino_t> inodes;
    for (const char* name : kDefaultFiles) {
        ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), old, 0), 0) << name;
        struct stat info {};
        stat(path(name).c_str(), &info);
        // Inode and time together catch both ways of rewriting. A new file renamed over the old
        // one brings another inode; writing into the old one keeps the inode but moves the
        // modification time away from the back-dated value.
        inodes[name] = info.st_ino;
    }
    ASSERT_EQ(prepareDataFolder(), 0);
    for (const char* name : kDefaultFiles) {
        struct stat info {};
        ASSERT_EQ(stat(path(name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_ino, inodes[name]) << name;
        EXPECT_EQ(info.st_mtim.tv_sec, old[1].tv_sec) << name;
    }
}

// A child process repeats first starts until SIGKILL ends it, which it can neither catch nor clean
// up after. Whatever file then exists under its final name must be whole; files not yet written
// may be missing. A normal start afterwards has to fill the gaps.
TEST_F(DataFolderPreparationTest, AStartKilledAtAnyPointLeavesOnlyWholeFiles) {
    ASSERT_EQ(prepareDataFolder(), 0);
    // The contents after an undisturbed start serve as the reference for all rounds.
    std::map<std::string, std::string> whole;
    for (const char* name : kDefaultFiles) {
        whole[name] = readFile(path(name));
    }
    std::mt19937 random(std::random_device{}());
    for (int round = 1; round <= 25; ++round) {
        std::filesystem::remove_all(path(""));
        // First starts one after another, so the kill lands anywhere in one of them.
        const pid_t writer = fork();
        // Has to come before the kill: a failed fork returns -1, and kill(-1, SIGKILL) would hit
        // every process this user may signal.
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // The child never leaves this loop, so it cannot return into the test framework and
            // run the remaining tests a second time.
            for (;;) {
                prepareDataFolder();
                std::error_code ignored;
                std::filesystem::remove_all(path(""), ignored);
            }
        }
        // Waits between 0 and 0.15 seconds, differently in each round and each run.
        usleep(std::uniform_int_distribution<useconds_t>(0, 150000)(random));
        kill(writer, SIGKILL);
        int status = 0;
        // Besides collecting the child, this makes sure it is gone before its files are read, so
        // nothing changes under the comparison.
        ASSERT_EQ(waitpid(writer, &status, 0), writer);

        for (const char* name : kDefaultFiles) {
            if (std::filesystem::exists(path(name))) {
                EXPECT_EQ(readFile(path(name)), whole[name]) << name << ", round " << round;
            }
        }
        // The next start completes whatever the killed one left.
        ASSERT_EQ(prepareDataFolder(), 0) << "round " << round;
        for (const char* name : kDefaultFiles) {
            EXPECT_EQ(readFile(path(name)), whole[name]) << name << ", round " << round;
        }
    }
}

struct BlockedCase {
    const char* name;
    const char* blocked;  // a folder where this file belongs, or a file where this folder belongs
    bool blockWithFile;
    int code;
    const char* writtenBefore;  // a default file the failing step leaves behind, "" for none
};

class BlockedDataFolderTest : public DataFolderPreparationTest,
                              public ::testing::WithParamInterface<BlockedCase> {};

// Puts an obstacle where one step has to write. With a folder at images/online.png the call must
// return -226, and images/avatar_large_yellow.png, the file before it, must already be there.
TEST_P(BlockedDataFolderTest, StopsAtTheFirstFailureWithItsCode) {
    const BlockedCase& c = GetParam();
    const std::string blocked = path(c.blocked);
    std::filesystem::create_directories(std::filesystem::path(blocked).parent_path());
    if (c.blockWithFile) {
        ASSERT_TRUE(writeFile(blocked, "in the way"));
    } else {
        // With something inside, the folder cannot be cleared away by a plain rmdir or replaced by
        // a rename.
        std::filesystem::create_directories(blocked + "/inside");
    }
    EXPECT_EQ(prepareDataFolder(), c.code);
    if (c.writtenBefore[0] != '\0') {
        EXPECT_FALSE(readFile(path(c.writtenBefore)).empty()) << c.writtenBefore;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BlockedDataFolderTest,
    ::testing::Values(
        BlockedCase{"ConfigFolder", "config", true, -104, ""},
        BlockedCase{"CrashesFolder", "crashes", true, -112, ""},
        BlockedCase{"FirstPicture", "images/avatar_small_blue.png", false, -202, ""},
        BlockedCase{"OnlinePicture", "images/online.png", false, -226, "images/avatar_large_yellow.png"},
        BlockedCase{"MessageSound", "sounds/message.wav", false, -408, "sounds/incoming_call.wav"},
        BlockedCase{"UrlList", "config/url.txt", false, -504, "config/sip.txt"},
        BlockedCase{"SmileyList", "smiles/smiles.txt", false, -601, "config/ip.txt"},
        BlockedCase{"SmileyPicture", "smiles/smiles.png", false, -603, "smiles/smiles.txt"}),
    [](const ::testing::TestParamInfo<BlockedCase>& info) { return std::string(info.param.name); });

struct DiagnosticLogCase {
    const char* name;
    const char* content;
    bool moved;
};

class DiagnosticLogTest : public DataFolderPreparationTest,
                          public ::testing::WithParamInterface<DiagnosticLogCase> {};

TEST_P(DiagnosticLogTest, OnlyALogWithContentMovesToTheCrashesFolder) {
    // Comes first because it makes the crashes folder, and directory_iterator throws on a folder
    // that does not exist.
    ASSERT_EQ(prepareDataFolder(), 0);
    ASSERT_TRUE(writeFile(path("quorvalen_diagnostic.log"), GetParam().content));
    collectDiagnosticLog();
    std::vector<std::string> collected;
    for (const auto& entry : std::filesystem::directory_iterator(path("crashes"))) {
        collected.push_back(entry.path().filename().string());
    }
    // The log is moved and not copied: it has left its old place exactly when it is expected among
    // the crashes. An empty one stays where it is.
    EXPECT_EQ(std::filesystem::exists(path("quorvalen_diagnostic.log")), !GetParam().moved);
    ASSERT_EQ(collected.size(), GetParam().moved ? 1u : 0u);
    if (GetParam().moved) {
        // Only the start of the new name is compared, since the rest is not fixed by this test.
        EXPECT_EQ(collected[0].rfind("quorvalen_diagnostic_1.0.0_", 0), 0u) << collected[0];
        EXPECT_EQ(readFile(path("crashes/" + collected[0])), GetParam().content);
    }
}

INSTANTIATE_TEST_SUITE_P(Logs, DiagnosticLogTest,
                         ::testing::Values(DiagnosticLogCase{"Empty", "", false},
                                           DiagnosticLogCase{"WithContent", "line one\nline two\n", true}),
                         [](const ::testing::TestParamInfo<DiagnosticLogCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
