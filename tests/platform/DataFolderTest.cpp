/*
 * Checks the creation of the data folder tree under redirected environment variables, and the
 * machine identifier against the network interfaces of the running system. The folder tests cover
 * private modes, a repeated start, the error code of each blocked step tried and the choice of
 * base folder. The identifier test works out its expected value separately from sysfs, so it holds
 * on whatever machine runs it.
 */
#include "support/TestSupport.h"

#include "base/DataFolders.h"
#include "platform/DataFolder.h"
#include "platform/MachineId.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace quorvalen;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// Keeps the permission, set-id and sticky bits and drops the file type. A failed stat gives 0,
// which cannot pass for 0700.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(DataFolderTest, CreatesEveryFolderPrivatelyAndRecordsThePaths) {
    TempDir dir;
    // The "share" folder does not exist yet, so createFolders has to make the base folder too.
    ScopedEnv data("XDG_DATA_HOME", (dir.path() + "/share").c_str());
    ASSERT_EQ(createFolders(), 0);
    const std::string root = dir.path() + "/share/Halvermoss/Quorvalen/";
    EXPECT_EQ(dataFolder(), String::fromUtf8(root));
    EXPECT_EQ(configFolder(), String::fromUtf8(root + "config/"));
    EXPECT_EQ(diagnosticLogPath(), String::fromUtf8(root + "quorvalen_diagnostic.log"));
    // The empty name stands for the root folder itself.
    for (const char* name : {"", "config", "history", "avatars", "langs", "smiles", "sounds", "images",
                             "image_cache", "crashes"}) {
        EXPECT_TRUE(std::filesystem::is_directory(root + name)) << name;
        EXPECT_EQ(modeOf(root + name), 0700u) << name;
    }
    EXPECT_EQ(modeOf(dir.path() + "/share/Halvermoss"), 0700u);

    // A second start keeps what is there, files included.
    std::ofstream(root + "config/settings.txt") << "kept";
    EXPECT_EQ(createFolders(), 0);
    EXPECT_TRUE(std::filesystem::exists(root + "config/settings.txt"));
}

TEST(DataFolderTest, AFileWhereAFolderBelongsIsReportedWithItsStep) {
    struct Case {
        const char* blocked;
        int code;
    };
    // The codes follow the order of creation: the two outer folders give -2 and -3, then config
    // gives -4. Crashes, eight places after config in the list of the first test, gives -12.
    for (const Case& c :
         {Case{"Halvermoss", -2}, Case{"Halvermoss/Quorvalen", -3}, Case{"Halvermoss/Quorvalen/config", -4},
          Case{"Halvermoss/Quorvalen/crashes", -12}}) {
        TempDir dir;
        ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
        // Only the parents are made, so the file is the first obstacle createFolders meets.
        std::filesystem::create_directories(std::filesystem::path(dir.file(c.blocked)).parent_path());
        std::ofstream(dir.file(c.blocked)) << "not a folder";
        EXPECT_EQ(createFolders(), c.code) << c.blocked;
    }
}

TEST(DataFolderTest, FallsBackToTheHomeFolderWhenTheVariableIsMissingOrRelative) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path().c_str());
    // The cast gives both list elements the same type, without which the loop's list type could
    // not be deduced. The second pass finds the folders of the first already there and must still
    // return 0.
    for (const char* value : {static_cast<const char*>(nullptr), "relative/share"}) {
        ScopedEnv data("XDG_DATA_HOME", value);
        ASSERT_EQ(createFolders(), 0);
        EXPECT_EQ(dataFolder(), String::fromUtf8(dir.path() + "/.local/share/Halvermoss/Quorvalen/"));
    }
    // No home and nothing to fall back on that can be made.
    ScopedEnv data("XDG_DATA_HOME", "/proc/no-such-place");
    // HOME still names a usable folder, but an absolute XDG_DATA_HOME is not replaced by it when
    // creation fails.
    EXPECT_EQ(createFolders(), -1);
}

/// The first non-loopback interface by index, read from sysfs, gives the expected identifier.
std::string firstHardwareAddress() {
    // 0 means none chosen yet, as Linux numbers interfaces from 1.
    int bestIndex = 0;
    std::string best;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
        auto read = [&](const char* name) {
            std::ifstream in(entry.path() / name);
            std::string value;
            in >> value;
            return value;
        };
        const unsigned long flags = std::stoul(read("flags"), nullptr, 16);
        const int index = std::stoi(read("ifindex"));
        std::string address = read("address");
        // Bit 0x8 is the loopback flag, and an address length of 0 means no hardware address.
        // Directory order is arbitrary, so the lowest index is kept: with 3, 2, 5 in turn, 2
        // replaces 3 and 5 is skipped.
        if ((flags & 0x8) != 0 || std::stoi(read("addr_len")) == 0 || (bestIndex != 0 && index > bestIndex)) {
            continue;
        }
        std::erase(address, ':');
        bestIndex = index;
        best = address;
    }
    return best;
}

TEST(DataFolderTest, MachineIdIsTheFirstHardwareAddressInLowerCaseHex) {
    const std::string expected = firstHardwareAddress();
    // With no suitable interface the expected text is empty, and the identifier must be empty too.
    EXPECT_EQ(computeMachineId(), String(expected.c_str()));
    if (!expected.empty()) {
        EXPECT_EQ(expected.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

}  // namespace
