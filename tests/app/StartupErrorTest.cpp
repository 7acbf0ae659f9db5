// Start-up errors and the steps around the main form, in real processes of the start-up probe.
#include "app/StartupSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

using namespace testsupport;

namespace {

struct StartupErrorCase {
    const char* name;
    std::vector<std::string> environment;
    bool configIsAFile;     // a file stands where the "config" folder belongs
    const char* firstLine;  // "" when the message is the first line
    const char* message;
    bool shownInABox;
};

class StartupErrorTest : public ::testing::TestWithParam<StartupErrorCase> {};

/// The text with "{closed display}" replaced by the display.
std::string withDisplay(std::string text, const std::string& display) {
    const std::string mark = "{closed display}";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + display.size())) {
        text.replace(at, mark.size(), display);
    }
    return text;
}

TEST_P(StartupErrorTest, ReportsTheErrorAndExitsWithOne) {
    const StartupErrorCase& c = GetParam();
    StartupSandbox sandbox;
    if (c.configIsAFile) {
        std::filesystem::create_directories(sandbox.dataFolder());
        ASSERT_TRUE(writeFile(sandbox.dataFolder() + "config", "not a folder"));
    }
    // A display where no X server can answer, whatever the machine runs: its TCP port (6000 + number) is
    // held closed by the test.
    int port = 0;
    const int closed = closedLoopbackPort(port);
    ASSERT_GE(closed, 0);
    ASSERT_GT(port, 6000);
    const std::string display = "127.0.0.1:" + std::to_string(port - 6000);
    std::vector<std::string> environment;
    for (const std::string& entry : c.environment) {
        environment.push_back(withDisplay(entry, display));
    }
    environment.push_back(std::string("PROBE_SCREENSHOT=startup_error_") + c.name);
    const ProbeResult run = runProbe({}, sandbox.environment(environment), sandbox.logPath("run"));
    close(closed);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_EQ(run.output.find("probe: started"), std::string::npos) << run.output;
    const std::string expected = withDisplay(std::string(c.firstLine) + c.message, display);
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("probe: startup error") != std::string::npos, c.shownInABox) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, StartupErrorTest,
    ::testing::Values(
        StartupErrorCase{"NoDisplay",
                         {"QT_QPA_PLATFORM=", "DISPLAY="},
                         false,
                         "Quorvalen cannot start: no X display: DISPLAY is not set\n",
                         "GdiplusStartup failed.\nError code: 1001/1\n",
                         false},
        StartupErrorCase{"DisplayNotThere",
                         {"QT_QPA_PLATFORM=xcb", "DISPLAY={closed display}"},
                         false,
                         "Quorvalen cannot start: no X display: cannot connect to {closed display}\n",
                         "GdiplusStartup failed.\nError code: 1001/2\n",
                         false},
        StartupErrorCase{"NoSuchPlatform",
                         {"QT_QPA_PLATFORM=nosuchplatform"},
                         false,
                         "Quorvalen cannot start: no Qt platform plugin \"nosuchplatform\" is installed\n",
                         "GdiplusStartup failed.\nError code: 1001/3\n",
                         false},
        // The sub-code -104 loses its sign in the text, as every filled-in number does.
        StartupErrorCase{
            "ConfigCannotBeMade",
            {},
            true,
            "",
            "Couldn't find needed folders/files or there is no access to them.\nError code: 1003/104\n",
            true},
        StartupErrorCase{"NoMainWindow",
                         {"PROBE_NO_WINDOW=1"},
                         false,
                         "",
                         "Create main window failed.\nError code: 1004\n",
                         true}),
    [](const ::testing::TestParamInfo<StartupErrorCase>& info) { return std::string(info.param.name); });

TEST(StartupSteps, DeletesTheReplacedProgramAndCollectsTheDiagnosticLog) {
    StartupSandbox sandbox;
    // A copy of the probe of its own, so that no other run of this test beside it (flake-hunt runs two
    // suites at once from one build) writes or deletes the same "_old" file.
    const std::string program = sandbox.file("startup_probe");
    std::filesystem::copy_file(probeCommand()[0], program);
    const std::string old = program + "_old";
    ASSERT_TRUE(writeFile(old, "the program an update replaced"));
    std::filesystem::create_directories(sandbox.dataFolder());
    ASSERT_TRUE(writeFile(sandbox.dataFolder() + "quorvalen_diagnostic.log", "what happened last time\n"));
    TestProcess probe;
    ASSERT_TRUE(probe.start({program}, sandbox.logPath("run"), sandbox.environment())) << probe.failure();
    ASSERT_TRUE(waitForOutput(probe, "probe: started", std::chrono::seconds(30))) << probe.failure();
    EXPECT_FALSE(std::filesystem::exists(old));

    EXPECT_FALSE(std::filesystem::exists(sandbox.dataFolder() + "quorvalen_diagnostic.log"));
    const std::vector<std::string> crashes = filesIn(sandbox.crashesFolder());
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_EQ(crashes[0].rfind("quorvalen_diagnostic_1.0.0_", 0), 0u) << crashes[0];
    EXPECT_EQ(readFile(sandbox.crashesFolder() + crashes[0]), "what happened last time\n");
}

}  // namespace
