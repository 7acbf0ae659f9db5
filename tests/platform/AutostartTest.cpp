/*
 * Checks the autostart entry against a temporary configuration folder, so the user's own entries
 * stay out of play. One test goes through set, check and remove, and another feeds hand-written
 * entries to the check. The last runs a copied helper program from an awkward path, because both
 * the entry and the check depend on where the running program lies.
 */
#include "support/TestSupport.h"

#include "base/ProgramInfo.h"
#include "platform/Autostart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

using namespace quorvalen;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

class AutostartTest : public ::testing::Test {
protected:
    std::string entry() const { return dir_.path() + "/autostart/quorvalen.desktop"; }
    TempDir dir_;
    // Must stay declared after dir_, whose path it reads while the fixture is being built.
    ScopedEnv config_{"XDG_CONFIG_HOME", dir_.path().c_str()};
};

TEST_F(AutostartTest, SetCheckAndRemove) {
    const String name("quorvalen");
    EXPECT_FALSE(isAutostartEnabled(name));
    EXPECT_EQ(removeAutostart(name), -1);
    ASSERT_EQ(setAutostart(moduleFilePath() + " /autorun", name), 0);
    EXPECT_TRUE(isAutostartEnabled(name));
    EXPECT_EQ(testsupport::runCommand({"desktop-file-validate", entry()}, std::chrono::seconds(20)), 0);
    EXPECT_EQ(removeAutostart(name), 0);
    EXPECT_FALSE(isAutostartEnabled(name));
    EXPECT_FALSE(std::filesystem::exists(entry()));

    // The name becomes the entry's file name, so one that climbs out of the autostart folder is
    // refused, as is an empty one.
    EXPECT_EQ(setAutostart(moduleFilePath(), String("../escape")), -1);
    EXPECT_EQ(setAutostart(moduleFilePath(), String()), -1);
}

TEST_F(AutostartTest, EntriesForOtherProgramsOrHiddenOnesDoNotCount) {
    const std::string self = moduleFilePath().toUtf8();
    std::filesystem::create_directories(dir_.path() + "/autostart");
    struct Case {
        std::string text;
        bool enabled;
    };
    // An entry counts only if Exec in the [Desktop Entry] group names this program's full path,
    // quoted or not, and Hidden is not true. CRLF endings and spaces around "=" are accepted. The
    // path with an "x" added shows that a matching prefix is not enough.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=" + self + " /autorun\n", true},
        {"[Desktop Entry]\nType=Application\nExec=\"" + self + "\" /autorun\n", true},
        {"[Desktop Entry]\r\nExec = \"" + self + "\"\r\n", true},
        {"[Desktop Entry]\nExec=\"" + self + "\" /autorun\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=/usr/bin/other /autorun\n", false},
        {"[Desktop Entry]\nExec=\"" + self + "x\"\n", false},
        {"[Other Group]\nExec=" + self + "\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        writeFile(entry(), c.text);
        EXPECT_EQ(isAutostartEnabled(String("quorvalen")), c.enabled) << c.text;
    }
}

TEST_F(AutostartTest, PathsWithSpacesAndShellCharactersAreQuoted) {
    // The program's own path is what the entry names, so run a copy from an awkward folder.
    const std::string folder = dir_.path() + "/My Apps/$HOME `x` \"q\" 100% \\";
    std::filesystem::create_directories(folder);
    const std::string probe = folder + "/quorvalen";
    std::filesystem::copy_file(AUTOSTART_PROBE, probe);
    chmod(probe.c_str(), 0700);
    const std::string env = "XDG_CONFIG_HOME=" + dir_.path();
    ASSERT_EQ(testsupport::runCommand({"env", env, probe, "set"}, std::chrono::seconds(30)), 0);

    const std::string text = readFile(entry());
    // Two layers of escaping add up here. Exec quoting puts a backslash before $, `, " and \, then
    // the desktop file's string rules double every backslash. So $ is stored with two backslashes
    // before it, and the folder's single backslash becomes four. The percent sign is doubled
    // because Exec uses it for field codes.
    const std::string expectedExec =
        "Exec=\"" + dir_.path() +
        "/My Apps/\\\\$HOME \\\\`x\\\\` \\\\\"q\\\\\" 100%% \\\\\\\\/quorvalen\" /autorun\n";
    EXPECT_NE(text.find(expectedExec), std::string::npos) << text;
    EXPECT_EQ(testsupport::runCommand({"desktop-file-validate", entry()}, std::chrono::seconds(20)), 0);

    // The copy has to ask, since the check compares the entry with the path of the program that
    // runs it.
    ASSERT_EQ(
        testsupport::runCommand({"env", env, probe, "enabled"}, std::chrono::seconds(30), dir_.file("out")),
        0);
    EXPECT_EQ(readFile(dir_.file("out")), "1\n");
    // This test program is not the one the entry names.
    EXPECT_FALSE(isAutostartEnabled(String("quorvalen")));
}

}  // namespace
