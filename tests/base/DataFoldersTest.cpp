/*
 * Checks that the folder getters derive their paths from one recorded data folder, and that the
 * program can report its version, system name and own executable. The recorded folder is shared by
 * the whole process, so the fixture empties it after each test and a test that wants paths records
 * one first. With nothing recorded, the two getters tried here answer an empty string, not a bare
 * relative name.
 */
#include "base/DataFolders.h"
#include "base/ProgramInfo.h"

#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

using namespace quorvalen;

namespace {

// The recorded folder is the program's: each test leaves none recorded, as start-up finds it.
class DataFoldersTest : public ::testing::Test {
protected:
    void TearDown() override { setDataFolder(String()); }
};

TEST_F(DataFoldersTest, GettersNameTheSubfoldersOfTheRecordedFolder) {
    EXPECT_EQ(configFolder(), String());
    EXPECT_EQ(diagnosticLogPath(), String());
    setDataFolder(String("/home/u/.local/share/Halvermoss/Quorvalen/"));
    const String base("/home/u/.local/share/Halvermoss/Quorvalen/");
    const std::pair<String, const char*> cases[] = {
        {dataFolder(), ""},
        {configFolder(), "config/"},
        {historyFolder(), "history/"},
        {avatarsFolder(), "avatars/"},
        {langsFolder(), "langs/"},
        {smilesFolder(), "smiles/"},
        {soundsFolder(), "sounds/"},
        {imagesFolder(), "images/"},
        {imageCacheFolder(), "image_cache/"},
        {crashesFolder(), "crashes/"},
        {diagnosticLogPath(), "quorvalen_diagnostic.log"},
    };
    for (const auto& [actual, name] : cases) {
        EXPECT_EQ(actual, base + name) << name;
    }
}

TEST_F(DataFoldersTest, ProgramIdentity) {
    EXPECT_TRUE(std::regex_match(programVersion().toUtf8(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
    EXPECT_FALSE(windowsProductName().isEmpty());
    char self[4096];
    // readlink writes no terminating zero, so the returned length alone says where the path ends.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(moduleFilePath(), String::fromUtf8(std::string(self, static_cast<std::size_t>(length))));
    // Ties the test to the name of its own binary.
    EXPECT_TRUE(moduleFilePath().endsWith(String("base_tests")));
}

}  // namespace
