// The socket between the program and its web-page window's process: only the process the program started
// may connect to the program's socket, and the window's process talks only to the program that started it.
// The program's side runs against a stand-in process (fixtures/waiting_helper.py) that connects when told;
// the real window's program runs against listeners of another user and of another process.
#include "support/QtWait.h"
#include "support/TestSupport.h"

#include "platform/PrivateSocket.h"
#include "ui/webview/WebHelperClient.h"

#include <gtest/gtest.h>

#include <QString>

#include <chrono>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

constexpr uid_t kNobody = 65534;

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

/// Runs `body` in a forked child (as another user when uid is given) and returns its exit status.
int inChild(uid_t uid, const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) {
            _exit(99);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WebHelperSocketTest, OnlyTheProcessTheProgramStartedMayConnect) {
    ASSERT_EQ(geteuid(), 0u) << "the other user's attempt needs root to change users";
    testsupport::TempDir runtime;
    ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
    testsupport::ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.path().c_str());
    testsupport::TempDir out;
    WebHelperClient::Options options;
    options.helperPath = QStringLiteral(WAITING_HELPER);
    options.environment = {QStringLiteral("WAITING_HELPER_OUT=") + QString::fromStdString(out.file("path"))};
    WebHelperClient client(options);

    // Asked for before the process connects: sent once it has.
    ASSERT_TRUE(client.show(u"http://127.0.0.1/page", u"Title", Rect{}));
    ASSERT_TRUE(testsupport::waitFor([&] { return !testsupport::readFile(out.file("path")).empty(); }, 30s));
    std::string path = testsupport::readFile(out.file("path"));
    path.pop_back();
    EXPECT_EQ(path.rfind(runtime.path() + "/", 0), 0u) << path;
    EXPECT_EQ(modeOf(path) & 0777, 0600u);

    // Another user cannot reach it at all.
    EXPECT_EQ(inChild(kNobody, [&] { return connectToSocket(path) < 0 && errno == EACCES ? 0 : 1; }), 0);

    // This user's other processes reach it, and are dropped without a word.
    const int intruder = connectToSocket(path);
    ASSERT_GE(intruder, 0);
    char byte = 0;
    ssize_t got = -1;
    EXPECT_TRUE(testsupport::waitFor([&] {
        got = recv(intruder, &byte, 1, MSG_DONTWAIT);
        return got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }, 30s));
    EXPECT_EQ(got, 0) << "the intruder was sent something";
    close(intruder);
    EXPECT_FALSE(client.isConnected());

    // The started process connects; the socket is gone from then on.
    ASSERT_EQ(kill(static_cast<pid_t>(client.helperPid()), SIGUSR1), 0);
    ASSERT_TRUE(testsupport::waitFor([&] { return client.isConnected(); }, 30s));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return testsupport::readFile(out.file("path.messages")).find("\"op\":\"show\"") != std::string::npos; },
        30s))
        << testsupport::readFile(out.file("path.messages"));
}

// Without a runtime folder, and with the usual fallback folder made first by another user, the socket goes
// into a fresh private folder and the window's program still connects.
TEST(WebHelperSocketTest, AFallbackFolderTakenByAnotherUserStillLetsTheWindowOpen) {
    ASSERT_EQ(geteuid(), 0u) << "the other user's folder needs root to make";
    testsupport::TempDir temporary;
    testsupport::ScopedEnv tmp("TMPDIR", temporary.path().c_str());
    testsupport::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    const std::string taken = temporary.file("quorvalen-" + std::to_string(getuid()));
    ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
    ASSERT_EQ(chown(taken.c_str(), kNobody, kNobody), 0);
    testsupport::TempDir out;
    WebHelperClient::Options options;
    options.helperPath = QStringLiteral(WAITING_HELPER);
    options.environment = {QStringLiteral("WAITING_HELPER_OUT=") + QString::fromStdString(out.file("path"))};
    WebHelperClient client(options);

    ASSERT_TRUE(client.show(u"http://127.0.0.1/page", u"Title", Rect{}));
    ASSERT_TRUE(testsupport::waitFor([&] { return !testsupport::readFile(out.file("path")).empty(); }, 30s));
    std::string path = testsupport::readFile(out.file("path"));
    path.pop_back();
    EXPECT_EQ(path.rfind(taken + "-", 0), 0u) << path;
    EXPECT_EQ(modeOf(path.substr(0, path.rfind('/'))), 0700u);
    ASSERT_EQ(kill(static_cast<pid_t>(client.helperPid()), SIGUSR1), 0);
    EXPECT_TRUE(testsupport::waitFor([&] { return client.isConnected(); }, 30s));
}

TEST(WebHelperSocketTest, AWindowProgramThatDoesNotStartOrConnectEndsTheWaitWithFailed) {
    testsupport::TempDir out;
    const struct {
        const char* name;
        const char* program;
    } cases[] = {{"missing", "/nonexistent/quorvalen-web"}, {"never connecting", WAITING_HELPER}};
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.name);
        WebHelperClient::Options options;
        options.helperPath = QString::fromUtf8(broken.program);
        options.environment = {QStringLiteral("WAITING_HELPER_OUT=") + QString::fromStdString(out.file("path"))};
        options.connectTimeout = 500ms;
        WebHelperClient client(options);

        EXPECT_EQ(client.navigate(u"http://127.0.0.1/page", true), HtmlResult::Failed);
        EXPECT_FALSE(client.isShown());
        EXPECT_EQ(client.helperPid(), 0);
        EXPECT_TRUE(client.isComplete());
    }
}

TEST(WebHelperSocketTest, TheWindowsProgramTalksOnlyToTheProgramThatStartedIt) {
    const struct {
        const char* name;
        uid_t uid;
    } cases[] = {{"another user's listener", kNobody}, {"this user's other process", 0}};
    for (const auto& listener : cases) {
        SCOPED_TRACE(listener.name);
        testsupport::TempDir folder;
        ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
        const std::string path = folder.file("window.socket");
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        // The listener says "L" once it listens, then how many bytes its one connection brought ("0".."9").
        const pid_t child = fork();
        if (child == 0) {
            close(report[0]);
            if (listener.uid != 0 && (setgid(listener.uid) != 0 || setuid(listener.uid) != 0)) {
                _exit(99);
            }
            const int fd = listenOnPrivateSocket(path);
            if (fd < 0 || write(report[1], "L", 1) != 1) {
                _exit(98);
            }
            pollfd wait{fd, POLLIN, 0};
            if (poll(&wait, 1, 60000) != 1) {
                _exit(97);
            }
            const int connection = accept(fd, nullptr, nullptr);
            int total = 0;
            char buffer[256];
            for (ssize_t got; (got = read(connection, buffer, sizeof buffer)) > 0;) {
                total += static_cast<int>(got);
            }
            const char count = static_cast<char>('0' + std::min(total, 9));
            _exit(write(report[1], &count, 1) == 1 ? 0 : 96);
        }
        close(report[1]);
        char said = 0;
        ASSERT_EQ(read(report[0], &said, 1), 1);
        ASSERT_EQ(said, 'L');

        testsupport::TempDir logs;
        EXPECT_EQ(testsupport::runCommand({WEB_HELPER, "--socket", path}, 60s, logs.file("helper.log")), 1);
        EXPECT_NE(testsupport::readFile(logs.file("helper.log")).find("is not served by the program"),
                  std::string::npos)
            << testsupport::readFile(logs.file("helper.log"));

        char count = 0;
        EXPECT_EQ(read(report[0], &count, 1), 1);
        EXPECT_EQ(count, '0') << "the window's program said something to a listener not its own";
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

}  // namespace
