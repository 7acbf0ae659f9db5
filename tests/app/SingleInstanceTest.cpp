// One running instance per data folder, in real processes: a first probe owns the instance, later starts
// hand over to it or, with their switches, close it or run beside it.
#include "app/InstanceLock.h"
#include "app/StartupSandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    /// Starts the probe in the background and waits until its window is up.
    void startFirst(TestProcess& process, const std::vector<std::string>& arguments = {},
                    const std::vector<std::string>& extra = {}, const std::string& name = "first") {
        ASSERT_TRUE(
            process.start(probeCommand(arguments), sandbox_.logPath(name), sandbox_.environment(extra)))
            << process.failure();
        ASSERT_TRUE(waitForOutput(process, "probe: started", 30s)) << process.failure();
    }
    std::string socketPath() {
        ScopedEnv data("XDG_DATA_HOME", sandbox_.dataHome().c_str());
        ScopedEnv runtime("XDG_RUNTIME_DIR", sandbox_.runtimeFolder().c_str());
        return quorvalen::InstanceLock(sandbox_.dataFolder()).socketPath();
    }
    ProbeResult runSecond(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& extra = {}) {
        return runProbe(arguments, sandbox_.environment(extra), sandbox_.logPath("second"));
    }

    StartupSandbox sandbox_;
};

struct SecondStartCase {
    const char* name;
    const char* hidden;
    const char* argument;  // "" for none
};

class SecondStartTest : public SingleInstanceTest, public ::testing::WithParamInterface<SecondStartCase> {};

TEST_P(SecondStartTest, ShowsTheFirstInstanceAndExitsWithZero) {
    TestProcess first;
    startFirst(first, {},
               {std::string("PROBE_START_HIDDEN=") + GetParam().hidden,
                std::string("PROBE_SCREENSHOT=startup_probe_") + GetParam().name});
    std::vector<std::string> arguments;
    if (GetParam().argument[0] != '\0') {
        arguments.push_back(GetParam().argument);
    }
    const ProbeResult second = runSecond(arguments);
    ASSERT_TRUE(second.ended);
    EXPECT_EQ(second.exitStatus, 0) << second.output;
    EXPECT_EQ(second.output.find("probe: started"), std::string::npos) << "the second start made a window\n"
                                                                       << second.output;
    // The request is answered only after the first instance handled it.
    EXPECT_EQ(countOf(first.log(), "probe: front visible=1"), 1) << first.log();
    EXPECT_TRUE(first.running());
}

INSTANTIATE_TEST_SUITE_P(Starts, SecondStartTest,
                         ::testing::Values(SecondStartCase{"Visible", "0", ""},
                                           SecondStartCase{"HiddenInTray", "1", ""},
                                           SecondStartCase{"SwitchInAnotherCase", "0", "/RESTART"},
                                           SecondStartCase{"Autorun", "1", "/autorun"}),
                         [](const ::testing::TestParamInfo<SecondStartCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SingleInstanceTest, CloneRunsBesideTheFirstInstance) {
    TestProcess first;
    startFirst(first);
    TestProcess clone;
    startFirst(clone, {"/clone"}, {}, "clone");
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(clone.running());
    EXPECT_EQ(first.log().find("probe: front"), std::string::npos) << first.log();
    // The clone does not own the instance: a third start still goes to the first.
    const ProbeResult third = runSecond({});
    EXPECT_EQ(third.exitStatus, 0) << third.output;
    EXPECT_EQ(countOf(first.log(), "probe: front"), 1) << first.log();
    EXPECT_EQ(clone.log().find("probe: front"), std::string::npos) << clone.log();
}

// Temporary files of writes a killed instance never put in place are deleted at the next start, by the
// instance that owns the data folder; a clone beside it leaves them, as the owner may be writing them.
TEST_F(SingleInstanceTest, TheOwningInstanceDeletesStaleTemporaryFilesAtStart) {
    const std::string stale = "avatars/0123456789abcdef0123456789abcdef01234567.origin.tmp-k3j9x0q1zz";
    const std::vector<std::string> files = {stale, "config/settings.tmp-0a1b2c3d4e",
                                            "quorvalen.tmp-abcdefghij", "avatars/avatars.txt",
                                            "config/vcard.tmp"};
    for (const std::string& name : files) {
        std::filesystem::create_directories(
            std::filesystem::path(sandbox_.dataFolder() + name).parent_path());
        writeFile(sandbox_.dataFolder() + name, "left behind");
    }
    TestProcess first;
    startFirst(first);
    for (const std::string& name : files) {
        EXPECT_EQ(std::filesystem::exists(sandbox_.dataFolder() + name),
                  name.find(".tmp-") == std::string::npos)
            << name;
    }

    writeFile(sandbox_.dataFolder() + stale, "being written by the first instance");
    TestProcess clone;
    startFirst(clone, {"/clone"}, {}, "clone");
    EXPECT_EQ(readFile(sandbox_.dataFolder() + stale), "being written by the first instance");
}

TEST_F(SingleInstanceTest, InstallClosesTheRunningInstanceBeforeStarting) {
    TestProcess first;
    startFirst(first);
    TestProcess installer;
    ASSERT_TRUE(
        installer.start(probeCommand({"/install"}), sandbox_.logPath("install"), sandbox_.environment()))
        << installer.failure();
    ASSERT_TRUE(waitForOutput(installer, "probe: started", 30s)) << installer.failure();
    // Its Exit command ran before the new instance made its window, and it ended.
    EXPECT_NE(first.log().find("probe: exit command"), std::string::npos) << first.log();
    ASSERT_TRUE(waitForOutput(first, "probe: ended status=0", 30s)) << first.log();
    const std::string entry = readFile(sandbox_.configHome() + "/autostart/quorvalen.desktop");
    EXPECT_NE(entry.find(probeCommand()[0]), std::string::npos) << entry;
    EXPECT_NE(entry.find(" /autorun\n"), std::string::npos) << entry;
    // The new instance owns the socket now.
    const ProbeResult again = runSecond({});
    EXPECT_EQ(again.exitStatus, 0) << again.output;
    EXPECT_EQ(countOf(installer.log(), "probe: front"), 1) << installer.log();
}

struct UninstallCase {
    const char* name;
    bool otherProgramKeepsFiles;
};

class UninstallTest : public SingleInstanceTest, public ::testing::WithParamInterface<UninstallCase> {};

TEST_P(UninstallTest, ClosesTheInstanceAndDeletesTheDataFolderWithoutADisplay) {
    TestProcess first;
    startFirst(first, {"/install"});
    const std::string maker = sandbox_.dataHome() + "/Halvermoss";
    if (GetParam().otherProgramKeepsFiles) {
        std::filesystem::create_directories(maker + "/Other");
        ASSERT_TRUE(writeFile(maker + "/Other/keep.txt", "kept"));
    }
    // A link out of the data folder is removed, never followed.
    const std::string outside = sandbox_.file("outside");
    std::filesystem::create_directories(outside);
    ASSERT_TRUE(writeFile(outside + "/precious.txt", "precious"));
    std::filesystem::create_directory_symlink(outside, sandbox_.dataFolder() + "history/link");

    const ProbeResult uninstall = runSecond({"/uninstall"}, {"DISPLAY=", "QT_QPA_PLATFORM="});
    ASSERT_TRUE(uninstall.ended);
    EXPECT_EQ(uninstall.exitStatus, 0) << uninstall.output;
    EXPECT_EQ(uninstall.output.find("probe: started"), std::string::npos) << uninstall.output;
    EXPECT_NE(first.log().find("probe: exit command"), std::string::npos) << first.log();
    ASSERT_TRUE(waitForOutput(first, "probe: ended status=0", 30s)) << first.log();

    EXPECT_FALSE(std::filesystem::exists(sandbox_.dataFolder()));
    EXPECT_EQ(std::filesystem::exists(maker), GetParam().otherProgramKeepsFiles);
    if (GetParam().otherProgramKeepsFiles) {
        EXPECT_EQ(readFile(maker + "/Other/keep.txt"), "kept");
    }
    EXPECT_EQ(readFile(outside + "/precious.txt"), "precious");
    EXPECT_FALSE(std::filesystem::exists(sandbox_.configHome() + "/autostart/quorvalen.desktop"));
}

INSTANTIATE_TEST_SUITE_P(MakerFolder, UninstallTest,
                         ::testing::Values(UninstallCase{"LeftEmpty", false},
                                           UninstallCase{"KeptByAnother", true}),
                         [](const ::testing::TestParamInfo<UninstallCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SingleInstanceTest, UninstallWithNothingRunningExitsWithZero) {
    const ProbeResult uninstall = runSecond({"/uninstall"}, {"DISPLAY=", "QT_QPA_PLATFORM="});
    ASSERT_TRUE(uninstall.ended);
    EXPECT_EQ(uninstall.exitStatus, 0) << uninstall.output;
}

TEST_F(SingleInstanceTest, ASocketLeftByAKilledInstanceIsTakenOver) {
    TestProcess first;
    startFirst(first);
    const std::string socket = socketPath();
    kill(first.pid(), SIGKILL);
    first.stop();
    ASSERT_TRUE(std::filesystem::exists(socket)) << "the killed instance's socket should be left behind";
    TestProcess next;
    startFirst(next, {}, {}, "next");
    const ProbeResult third = runSecond({});
    EXPECT_EQ(third.exitStatus, 0) << third.output;
    EXPECT_EQ(countOf(next.log(), "probe: front"), 1) << next.log();
}

TEST_F(SingleInstanceTest, RestartTakesTheSocketOverOnceTheEndingInstanceLetsGo) {
    TestProcess first;
    startFirst(first);
    TestProcess restarted;
    ASSERT_TRUE(
        restarted.start(probeCommand({"/restart"}), sandbox_.logPath("restarted"), sandbox_.environment()))
        << restarted.failure();
    // The instance it replaces ends now (an update or a crash would end it the same way).
    first.stop();
    ASSERT_TRUE(waitForOutput(restarted, "probe: started", 30s)) << restarted.failure();
    const ProbeResult third = runSecond({});
    EXPECT_EQ(third.exitStatus, 0) << third.output;
    EXPECT_EQ(countOf(restarted.log(), "probe: front"), 1) << restarted.log();
}

// After an update the program runs Exit and start-up then becomes the new program in the same process,
// which keeps the one instance: its lock was let go on the way and taken again at once.
TEST_F(SingleInstanceTest, UpdateRestartReplacesTheProcessAndKeepsTheInstance) {
    const std::string before = sandbox_.file("pid-before");
    TestProcess updated;
    startFirst(updated, {}, {"PROBE_UPDATE_RESTART=" + before});
    ASSERT_TRUE(waitForOutput(updated, "probe: running with /restart, pid ", 30s)) << updated.failure();
    ASSERT_TRUE(waitForFileLine(before, 5s));
    EXPECT_NE(updated.log().find("probe: running with /restart, pid " + std::to_string(std::stoi(readFile(before)))),
              std::string::npos)
        << updated.log();
    EXPECT_EQ(countOf(updated.log(), "probe: restart requested"), 1) << updated.log();
    EXPECT_EQ(updated.log().find("did not let go"), std::string::npos) << updated.log();
    const ProbeResult second = runSecond({});
    EXPECT_EQ(second.exitStatus, 0) << second.output;
    EXPECT_EQ(countOf(updated.log(), "probe: front"), 1) << updated.log();
}

TEST_F(SingleInstanceTest, RequestsFromAnotherUserAreIgnored) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    TestProcess first;
    startFirst(first);
    const std::string socket = socketPath();
    // Let the other user reach the socket at all, so that only the peer check stands in the way.
    ASSERT_EQ(chmod(sandbox_.runtimeFolder().c_str(), 0755), 0);
    ASSERT_EQ(chmod(std::filesystem::path(sandbox_.runtimeFolder()).parent_path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(socket.c_str(), 0666), 0);

    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(answer[0]);
        // The child reports: 'c' when it could not connect, 't' when nothing happened within the time
        // limit, '0' when the connection was closed (or reset) unanswered, else how many bytes came back.
        char result = 'x';
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                result = 'c';
            } else {
                // The server may already have closed it: no SIGPIPE for that.
                (void)!send(fd, "show\n", 5, MSG_NOSIGNAL);
                timeval limit{20, 0};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                char buffer[16];
                const ssize_t got = read(fd, buffer, sizeof buffer);
                if (got < 0) {
                    result = errno == ECONNRESET ? '0' : 't';
                } else {
                    result = static_cast<char>('0' + got);
                }
            }
        }
        (void)!write(answer[1], &result, 1);
        _exit(0);
    }
    close(answer[1]);
    char result = 0;
    ASSERT_EQ(read(answer[0], &result, 1), 1);
    close(answer[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(result, '0') << "the other user's connection should be closed unanswered";

    // The owner's own request still works, and only it brought the window forward.
    EXPECT_TRUE(quorvalen::sendInstanceRequest(socket, "show", 20s));
    EXPECT_EQ(countOf(first.log(), "probe: front"), 1) << first.log();
}

TEST_F(SingleInstanceTest, OnAnXServerTheDefaultPlatformIsUsedAndTheSecondStartShowsTheFirst) {
    XvfbServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start:\n" << server.failure();
    // No platform named: start-up picks xcb. libxkbcommon trips ASan's strict string checks (see
    // tests/platform), and Qt's D-Bus connection keeps buffers LeakSanitizer would report.
    // Nor any runtime folder, as under a bare Xvfb or over ssh: start-up provides a private one, so Qt has
    // nothing to warn about, and both starts find the instance socket in it.
    const std::vector<std::string> x11 = {"QT_QPA_PLATFORM=", "DISPLAY=" + server.display(),
                                          "ASAN_OPTIONS=strict_string_checks=0:detect_leaks=0",
                                          "XDG_RUNTIME_DIR="};
    std::vector<std::string> firstEnvironment = x11;
    firstEnvironment.push_back("PROBE_SCREENSHOT=startup_probe_x11");
    TestProcess first;
    startFirst(first, {}, firstEnvironment);
    // Start-up asks for no shared OpenGL contexts: only the web-page window's own process needs them.
    EXPECT_NE(first.log().find("probe: started visible=1 shared-gl=0"), std::string::npos) << first.log();
    const ProbeResult second = runSecond({}, x11);
    EXPECT_EQ(second.exitStatus, 0) << second.output;
    EXPECT_EQ(countOf(first.log(), "probe: front visible=1"), 1) << first.log();
    EXPECT_EQ(first.log().find("XDG_RUNTIME_DIR"), std::string::npos) << first.log();
}

}  // namespace
