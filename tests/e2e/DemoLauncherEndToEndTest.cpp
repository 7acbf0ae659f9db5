// The demo end to end, started as scripts/run starts it: the launcher with the built client on a private X
// server, against its own Prosody and bob's client. What counts is what the server's side sees (bob's peer),
// the picture of the signed-in window, and that nothing is left once the demo ends.
#include "support/Screenshots.h"
#include "support/TestSupport.h"

#include "app/InstanceLock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

class DemoLauncherEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display_.start()); }

    /// Starts the launcher with the demo server, as `scripts/run --demo` does.
    void startDemo(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {QUORVALEN_DEMO_LAUNCHER, "--client", QUORVALEN_PROGRAM, "--demo"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back("--");
        // A log of its own for each start, so no line of an earlier run is read again.
        const std::string log = logs_.file("launcher" + std::to_string(++starts_) + ".log");
        ASSERT_TRUE(launcher_.start(argv, log, {"DISPLAY=" + display_.display()}));
    }

    /// The rest of the launcher's first line that starts with the prefix; "" when there is none.
    std::string said(const std::string& prefix) const {
        std::istringstream lines(launcher_.log());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(prefix, 0) == 0) {
                return line.substr(prefix.size());
            }
        }
        return std::string();
    }

    bool launcherEnded(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (launcher_.running()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    /// Every process the launcher named is gone, no process names the demo folder on its command line, and
    /// the folder itself is gone.
    void expectNothingLeft() {
        const std::string log = launcher_.log();
        const std::string folder = said("Demo folder: ");
        ASSERT_FALSE(folder.empty()) << log;
        const std::regex pidPattern("pid ([0-9]+)");
        int named = 0;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), pidPattern); it != std::sregex_iterator();
             ++it) {
            const pid_t pid = std::stoi((*it)[1]);
            ++named;
            EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "pid " << pid << " is still there\n" << log;
        }
        EXPECT_EQ(named, 3) << "Prosody, bob and the client\n" << log;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string commandLine = testsupport::readFile(entry.path().string() + "/cmdline");
            EXPECT_EQ(commandLine.find(folder), std::string::npos) << entry.path() << " " << commandLine;
        }
        EXPECT_FALSE(std::filesystem::exists(folder)) << log;
    }

    testsupport::XvfbServer display_;
    testsupport::TempDir logs_;
    testsupport::TestProcess launcher_;
    int starts_ = 0;
};

/// Width and height from a PNG file's header; 0 x 0 when it is not a PNG.
std::pair<int, int> pngSize(const std::string& path) {
    const std::string bytes = testsupport::readFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    auto number = [&](size_t at) {
        int value = 0;
        for (size_t i = at; i < at + 4; ++i) {
            value = value * 256 + static_cast<unsigned char>(bytes[i]);
        }
        return value;
    };
    return {number(16), number(20)};
}

// The user ends the demo through the client (its Exit command, here asked for over the instance socket the
// way a second start asks) or with Ctrl+C at the launcher; either way nothing may stay behind.
TEST_F(DemoLauncherEndToEndTest, SignsInAsAliceAndLeavesNothingHoweverTheDemoEnds) {
    for (const bool exitCommand : {true, false}) {
        SCOPED_TRACE(exitCommand ? "the client's Exit command" : "Ctrl+C");
        startDemo();
        ASSERT_TRUE(testsupport::waitForOutput(launcher_, "bob sees alice@localhost/", 90s))
            << launcher_.log();
        // The resource names this build; the status follows only when there is one.
        EXPECT_TRUE(std::regex_search(said("bob sees "), std::regex("^alice@localhost/quorvalen-Linux_\\S+ available$")))
            << launcher_.log();
        // What a second client needs: the authority's certificate, and bob's events to follow.
        EXPECT_TRUE(std::filesystem::exists(said("The server's certificate authority (for a second client): ")))
            << launcher_.log();
        EXPECT_NE(testsupport::readFile(said("bob's events, line by line: ")).find("online bob@localhost/"),
                  std::string::npos)
            << launcher_.log();
        const std::string dataFolder = said("Client data folder: ");
        ASSERT_FALSE(dataFolder.empty()) << launcher_.log();
        // The client's settings and key stay in its own home, never in the user's.
        EXPECT_TRUE(std::filesystem::exists(dataFolder + "config/settings.txt"));
        EXPECT_EQ(dataFolder.rfind(said("Demo folder: "), 0), 0u) << launcher_.log();
        // The passwords are in a file of the user's alone, and nowhere in what the launcher printed.
        const std::string passwordFile = said("The passwords are in ");
        EXPECT_EQ(std::filesystem::status(passwordFile).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        std::istringstream accounts(testsupport::readFile(passwordFile));
        int accountCount = 0;
        for (std::string jid, password; accounts >> jid >> password; ++accountCount) {
            EXPECT_EQ(launcher_.log().find(password), std::string::npos) << jid;
        }
        EXPECT_EQ(accountCount, 4);
        if (exitCommand) {
            quorvalen::InstanceLock instance(dataFolder);
            EXPECT_TRUE(quorvalen::sendInstanceRequest(instance.socketPath(), "exit", 30s));
        } else {
            kill(launcher_.pid(), SIGINT);
        }
        ASSERT_TRUE(launcherEnded(60s)) << launcher_.log();
        EXPECT_NE(launcher_.log().find("Demo stopped"), std::string::npos) << launcher_.log();
        expectNothingLeft();
    }
}

TEST_F(DemoLauncherEndToEndTest, ScreenshotShowsTheSignedInWindowAndStopsTheClient) {
    // Taken into the test's own folder (a second copy of this program may run at the same time) and kept
    // among the build's screenshots once checked.
    const std::string picture = logs_.file("demo_signed_in.png");
    startDemo({"--screenshot", picture});
    ASSERT_TRUE(launcherEnded(120s)) << launcher_.log();
    const std::string log = launcher_.log();
    const size_t signedIn = log.find("bob sees alice@localhost/");
    ASSERT_NE(signedIn, std::string::npos) << log;
    EXPECT_GT(log.find("Screenshot saved: " + picture), signedIn) << log;
    EXPECT_EQ(pngSize(picture), std::make_pair(260, 450)) << "the main window alone";
    const std::string kept = testsupport::screenshotFolder().toStdString() + "/demo_signed_in.png";
    const std::string partial = kept + "." + std::to_string(getpid());
    std::filesystem::copy_file(picture, partial, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(partial, kept);
    expectNothingLeft();
}

}  // namespace
