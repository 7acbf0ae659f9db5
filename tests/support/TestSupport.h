#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

/// A fresh temporary folder (in TMPDIR, else /tmp), removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    /// The folder; empty when none could be made (`failure` says why).
    const std::string& path() const { return path_; }
    /// path() + "/" + name. When no folder was made, a name under one that does not exist, so that nothing
    /// is written elsewhere (the root folder, say) in its place.
    std::string file(const std::string& name) const;
    /// Why no folder was made ("" when it was).
    const std::string& failure() const { return failure_; }

private:
    std::string path_;
    std::string missing_;
    std::string failure_;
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
/// test can print when something fails, and `failure` tells what went wrong.
///
/// Start it from a thread that outlives it (the test's own thread): the kernel kills it when the thread
/// that started it ends, so that a test program that dies leaves no server running.
class TestProcess {
public:
    TestProcess() = default;
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;
    ~TestProcess();

    /// Starts argv[0] (looked up in PATH) with the extra environment entries ("NAME=value") and returns
    /// once the program runs. False, with the step and its errno in `failure`, when the process could not be
    /// made or its output file, its folder or the program could not be opened.
    bool start(const std::vector<std::string>& argv, const std::string& logPath,
               const std::vector<std::string>& extraEnv = {}, const std::string& workDir = {});
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    /// Whether it still runs. One that ended is left unreaped until `stop`, so that its process id and group
    /// id name no other process until then; its exit status or signal is kept for `failure`.
    bool running() const;
    /// Its process id, its own until `stop` even once it ended (so a signal sent to it reaches no other
    /// process); -1 before a start and after `stop`.
    pid_t pid() const { return pid_; }
    std::string log() const;
    /// The file its output goes to.
    const std::string& logPath() const { return logPath_; }
    /// Its command line, for messages.
    const std::string& command() const { return command_; }

    /// What went wrong, for a test's failure message: why the start failed (the step and its errno), or
    /// whether it still runs or how it ended (exit status or signal), with the problem last noted and the
    /// end of its output.
    std::string failure() const;
    /// Records what the test found wrong with the process, for `failure`: the waits below note what they
    /// gave up on ("a connection on 127.0.0.1:5222 did not come within 20.0 s").
    void noteProblem(const std::string& problem) { problem_ = problem; }

private:
    pid_t pid_ = -1;
    std::string command_;
    std::string logPath_;
    std::string startFailure_;
    std::string problem_;
    std::chrono::steady_clock::time_point startedAt_;
    // How it ended, once seen; kept after `stop` for `failure`.
    mutable bool ended_ = false;
    mutable std::string end_;
    bool stopped_ = false;
};

/// Waits until a TCP connect to host:port succeeds; false when the time-out passes or, at once, when the
/// process that should answer there ended (`process.failure()` then says so).
bool waitForTcpPort(TestProcess& process, const std::string& host, int port,
                    std::chrono::milliseconds timeout);

/// Waits until the process's output contains the text; false when the time-out passes or it ended.
bool waitForOutput(TestProcess& process, const std::string& text, std::chrono::milliseconds timeout);

/// Waits for the line "listening <port>" of a fixture that bound a port the system chose (so two test
/// runs at once never race for one) and returns that port; 0 when the time-out passes or it ended.
int waitForListeningPort(TestProcess& process, std::chrono::milliseconds timeout);

/// Waits for a line that starts with the text and ends with a port number ("relay-standin listening on
/// 127.0.0.1:" of a program told to take a port the system chooses) and returns that port; 0 when the
/// time-out passes, it ended first or what follows the text is not a port.
int waitForPortAfter(TestProcess& process, const std::string& text, std::chrono::milliseconds timeout);

/// How a command run to its end went.
struct CommandResult {
    /// Its exit status; -1 when it could not start, was ended by a signal or ran past its time-out.
    int status = -1;
    /// "" when it exited with 0; otherwise the command, what went wrong (the step and errno of a start that
    /// failed, the exit status, the signal or the time-out) and the end of its output.
    std::string failure;
};

/// Runs a command to its end (no shell); one that runs past the time-out is killed. Output goes to
/// outputPath when given (appended), else it is kept only for the failure text.
CommandResult runCommandResult(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                               const std::string& outputPath = {});
/// runCommandResult's exit status alone.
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

    /// Starts the server (one screen of 24-bit colour, no TCP) and waits until it accepts clients. The screen
    /// is 1280x1024 of Qt's pixels: with QT_SCALE_FACTOR set it has that many times more pixels of the
    /// server's, so that a scaled run lays its windows out on the screen an unscaled run has. On success
    /// `display()` is its display name (":N"); otherwise `failure` tells what went wrong at each try.
    bool start(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    void stop();
    const std::string& display() const { return display_; }
    const std::string& failure() const { return failure_; }

private:
    /// One try on that display number; "" when the server is ready, else what went wrong.
    std::string startOnce(const std::string& displayNumber, std::chrono::milliseconds timeout);

    TempDir dir_;
    pid_t pid_ = -1;
    std::string display_;
    std::string failure_;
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
/// Writes the file as writeFile does; "" when it was written whole, else what failed with its errno.
std::string writeFileFailure(const std::string& path, const std::string& content);
/// The errno's text and name, for messages: "Permission denied (EACCES)".
std::string errnoText(int error);

}  // namespace testsupport
