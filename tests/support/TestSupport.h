#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

/// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    /// path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

/// A port on 127.0.0.1 that was free for TCP and UDP a moment ago, below the range the kernel hands to
/// outgoing connections where the machine leaves room for that. Any thread.
int freeTcpPort();
int freeUdpPort();

/// A blocking TCP socket connected to 127.0.0.1:port, or -1. The caller closes it.
int connectLoopback(int port);
/// A TCP socket listening on a free port of 127.0.0.1 (set in port), or -1. The caller closes it.
int listenLoopback(int& port);
/// A TCP socket bound to a free port of 127.0.0.1 (set in port) without listening, or -1: a connection to
/// the port is refused at once, and no other program can take the port while the caller holds the socket.
/// The caller closes it.
int closedLoopbackPort(int& port);

/// Waits until a TCP connect to host:port succeeds or the time-out passes.
bool waitForTcpPort(const std::string& host, int port, std::chrono::milliseconds timeout);

/// A program started by a test in its own process group; stopped (SIGTERM, then SIGKILL after a grace
/// period) by its process id when the object goes or on `stop`. Its output goes to a log file the
/// test can print when something fails.
class TestProcess {
public:
    TestProcess() = default;
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;
    ~TestProcess();

    /// Starts argv[0] (looked up in PATH) with the extra environment entries ("NAME=value").
    bool start(const std::vector<std::string>& argv, const std::string& logPath,
               const std::vector<std::string>& extraEnv = {}, const std::string& workDir = {});
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    bool running();
    pid_t pid() const { return pid_; }
    std::string log() const;
    /// The file its output goes to.
    const std::string& logPath() const { return logPath_; }

private:
    pid_t pid_ = -1;
    std::string logPath_;
};

/// Waits until the process's output contains the text; false when the time-out passes or it ended.
bool waitForOutput(TestProcess& process, const std::string& text, std::chrono::milliseconds timeout);

/// Waits for the line "listening <port>" of a fixture that bound a port the system chose (so two test
/// runs at once never race for one) and returns that port; 0 when the time-out passes or it ended.
int waitForListeningPort(TestProcess& process, std::chrono::milliseconds timeout);

/// Waits for a line that starts with the text and ends with a port number ("relay-standin listening on
/// 127.0.0.1:" of a program told to take a port the system chooses) and returns that port; 0 when the
/// time-out passes, it ended first or what follows the text is not a port.
int waitForPortAfter(TestProcess& process, const std::string& text, std::chrono::milliseconds timeout);

/// Runs a command to its end (no shell) and returns its exit status, or -1 when it could not start or
/// ran past the time-out (it is then killed). Output goes to outputPath when given, else is discarded.
int runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
               const std::string& outputPath = {});

/// A private Xvfb server for window tests, on a display number drawn at random (tried again when taken), so
/// test programs started at the same moment never collide; it is stopped by its process id when the object
/// goes.
class XvfbServer {
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    ~XvfbServer();

    /// Starts the server (one 1280x1024x24 screen, no TCP) and waits until it accepts clients. On success
    /// `display()` is its display name (":N").
    bool start(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    void stop();
    const std::string& display() const { return display_; }

private:
    bool startOnce(const std::string& displayNumber, std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    std::string display_;
};

/// Sets (or, with a null value, removes) an environment variable and puts the old state back when the object
/// goes. Tests run one per process, so this changes nothing for other tests.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool hadOld_ = false;
    std::string old_;
};

/// Whole contents of a file ("" when unreadable).
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& content);

}  // namespace testsupport
