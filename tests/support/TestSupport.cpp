#include "TestSupport.h"

#include <arpa/inet.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// Whether a socket of the type can bind the port on 127.0.0.1 now.
bool bindable(int type, int port) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return free;
}

// The lowest port the kernel hands to sockets that bind none: outgoing connections and port 0.
int firstEphemeralPort() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    return range >> low ? low : 32768;
}

// A port free for TCP and UDP alike, picked at random below the kernel's ephemeral range. A port the
// kernel picked could go to some outgoing connection before the test's server binds it, and a server such
// as dnsmasq takes both protocols; the random pick keeps test programs running at once apart.
int freePort() {
    static std::mutex mutex;
    static std::mt19937 random(std::random_device{}());
    constexpr int kLowest = 20000;
    const int highest = firstEphemeralPort() - 1;
    for (int tries = 0; highest - kLowest >= 1000 && tries < 500; ++tries) {
        int port;
        {
            std::lock_guard<std::mutex> hold(mutex);
            port = std::uniform_int_distribution<int>(kLowest, highest)(random);
        }
        if (bindable(SOCK_STREAM, port) && bindable(SOCK_DGRAM, port)) {
            return port;
        }
    }
    // A machine whose ephemeral range leaves no room below it: the kernel's pick.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

std::vector<char*> cStrings(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings) {
        out.push_back(const_cast<char*>(s.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// The process's environment with the extra entries ("NAME=value") in place of those of the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& added : extra) {
            replaced = replaced || added.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!replaced) {
            entries.push_back(text);
        }
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// "`prosody --config /tmp/x/prosody.cfg.lua -F`", arguments with blanks quoted.
std::string commandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& argument : argv) {
        line += line.empty() ? "" : " ";
        line += argument.find_first_of(" \t'\"") == std::string::npos ? argument : "'" + argument + "'";
    }
    return "`" + line + "`";
}

// The step of a start that failed in the child, sent to the parent with its errno through a pipe that
// closes at exec: an empty read tells the program runs.
enum class ChildStep : int { ParentGone = 1, OutputFile, Input, ExtraDescriptor, Folder, Exec };

struct ChildReport {
    ChildStep step;
    int error;
};

// In the child, before exec: only async-signal-safe calls, since the test program has other threads.
[[noreturn]] void failInChild(int report, ChildStep step, int error) {
    const ChildReport message{step, error};
    ssize_t ignored = write(report, &message, sizeof message);
    (void)ignored;
    _exit(127);
}

// A started process, or the reason none runs.
struct Spawned {
    pid_t pid = -1;
    std::string failure;
};

// Starts argv in a session and process group of its own, its output appended to outputPath (or to the
// descriptor output when that is not -1, or discarded), its input empty, and passed (when not -1) as its
// descriptor 3. Everything the child needs is made before fork: after it only async-signal-safe calls run.
Spawned spawn(const std::vector<std::string>& argv, const std::string& outputPath,
              const std::vector<std::string>& extraEnv, const std::string& workDir, int output = -1,
              int passed = -1) {
    const std::vector<std::string> environment = environmentWith(extraEnv);
    std::vector<char*> args = cStrings(argv);
    std::vector<char*> envp = cStrings(environment);
    const char* outputFile = outputPath.empty() ? "/dev/null" : outputPath.c_str();
    const char* folder = workDir.empty() ? nullptr : workDir.c_str();
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return {-1,
                commandLine(argv) + " could not start: no pipe for its start report: " + errnoText(errno)};
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Out of the way of the descriptors set up below.
        const int channel = fcntl(report[1], F_DUPFD_CLOEXEC, 10);
        setsid();
        // Should the test program die without stopping its servers (a crash, a kill at a time limit), the
        // kernel kills them too instead of leaving them running for ever.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            failInChild(channel, ChildStep::ParentGone, 0);
        }
        const int out =
            output >= 0 ? output : open(outputFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out < 0) {
            failInChild(channel, ChildStep::OutputFile, errno);
        }
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            failInChild(channel, ChildStep::Input, errno);
        }
        dup2(in, STDIN_FILENO);
        // dup2 onto itself leaves close-on-exec set.
        if (passed >= 0 && (passed == 3 ? fcntl(3, F_SETFD, 0) : dup2(passed, 3)) < 0) {
            failInChild(channel, ChildStep::ExtraDescriptor, errno);
        }
        if (folder != nullptr && chdir(folder) != 0) {
            failInChild(channel, ChildStep::Folder, errno);
        }
        execvpe(args[0], args.data(), envp.data());
        failInChild(channel, ChildStep::Exec, errno);
    }
    const int forkError = errno;
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return {-1, commandLine(argv) + " could not start: fork failed: " + errnoText(forkError)};
    }
    ChildReport message{};
    ssize_t got;
    do {
        got = read(report[0], &message, sizeof message);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got != static_cast<ssize_t>(sizeof message)) {
        return {pid, {}};
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string step;
    switch (message.step) {
        case ChildStep::ParentGone:
            step = "the test program ended as it was started";
            break;
        case ChildStep::OutputFile:
            step = "its output file " + std::string(outputFile) + " could not be opened";
            break;
        case ChildStep::Input:
            step = "/dev/null could not be opened for its input";
            break;
        case ChildStep::ExtraDescriptor:
            step = "descriptor 3 could not be handed to it";
            break;
        case ChildStep::Folder:
            step = "its working folder " + workDir + " could not be entered";
            break;
        case ChildStep::Exec: {
            const char* path = std::getenv("PATH");
            step = argv[0].find('/') == std::string::npos && message.error == ENOENT
                       ? "no program " + argv[0] + " in PATH (" + (path != nullptr ? path : "") + ")"
                       : "the program " + argv[0] + " could not be run";
            break;
        }
    }
    return {-1, commandLine(argv) + " could not start: " + step +
                    (message.error != 0 ? ": " + errnoText(message.error) : std::string())};
}

// How a waited-for child ended: "exited with status 3" or "was ended by signal 11 (Segmentation fault)".
std::string endText(int code, int status) {
    if (code == CLD_EXITED) {
        return "exited with status " + std::to_string(status);
    }
    const char* name = sigabbrev_np(status);
    return "was ended by signal " + std::to_string(status) + " (SIG" + (name != nullptr ? name : "?") + ")" +
           (code == CLD_DUMPED ? ", dumping core" : "");
}

std::string seconds(std::chrono::steady_clock::duration span) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(span).count());
    return text;
}

// The end of a program's output for a message, at most the last 16 KB.
std::string outputTail(const std::string& output, const std::string& where) {
    constexpr std::size_t kKept = 16 * 1024;
    if (output.empty()) {
        return " It printed nothing" + (where.empty() ? std::string() : " (" + where + ")") + ".";
    }
    const bool cut = output.size() > kKept;
    return " Its output" + (where.empty() ? std::string() : " (" + where + ")") + (cut ? ", its end" : "") +
           ":\n" + (cut ? "..." + output.substr(output.size() - kKept) : output);
}

}  // namespace

TempDir::TempDir() {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    std::string pattern =
        ((error ? std::filesystem::path("/tmp") : parent) / "quorvalen-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    } else {
        failure_ = "no temporary folder could be made as " + pattern + ": " + errnoText(errno);
        missing_ = pattern;
    }
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string TempDir::file(const std::string& name) const {
    return (path_.empty() ? missing_ : path_) + "/" + name;
}

int freeTcpPort() {
    return freePort();
}

int freeUdpPort() {
    return freePort();
}

int connectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

namespace {

/// A TCP socket bound to a free port of 127.0.0.1 (set in port), listening or not, or -1 and port 0.
int boundLoopback(int& port, bool listening) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd >= 0 && (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
                    (listening && listen(fd, 4) != 0) ||
                    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)) {
        close(fd);
        fd = -1;
    }
    port = fd < 0 ? 0 : ntohs(addr.sin_port);
    return fd;
}

}  // namespace

int listenLoopback(int& port) {
    return boundLoopback(port, true);
}

int closedLoopbackPort(int& port) {
    return boundLoopback(port, false);
}

namespace {

// Whether a TCP connect to host:port succeeds now.
bool acceptsConnection(const std::string& host, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Waits until the check holds, trying it every 20 ms; false when the time-out passes first or, once the
// check failed after the process was seen to end, at once.
bool waitWhileRunning(const TestProcess* process, const std::function<bool()>& check,
                      std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Whether it still ran is taken before the check, so that what it did just before it ended is seen.
        const bool ended = process != nullptr && !process->running();
        if (check()) {
            return true;
        }
        if (ended || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Notes a wait's miss on the process: what never came in time, or what was awaited when it ended.
void noteMissed(TestProcess& process, const std::string& what, std::chrono::milliseconds timeout) {
    process.noteProblem(process.running() ? what + " did not come within " + seconds(timeout)
                                          : "the test waited for " + what + " when it ended");
}

}  // namespace

bool waitForTcpPort(const std::string& host, int port, std::chrono::milliseconds timeout) {
    return waitWhileRunning(
        nullptr, [&] { return acceptsConnection(host, port); }, timeout);
}

bool waitForTcpPort(TestProcess& process, const std::string& host, int port,
                    std::chrono::milliseconds timeout) {
    if (waitWhileRunning(
            &process, [&] { return acceptsConnection(host, port); }, timeout)) {
        return true;
    }
    noteMissed(process, "a connection on " + host + ":" + std::to_string(port), timeout);
    return false;
}

TestProcess::~TestProcess() {
    stop();
}

bool TestProcess::start(const std::vector<std::string>& argv, const std::string& logPath,
                        const std::vector<std::string>& extraEnv, const std::string& workDir) {
    stop();
    logPath_ = logPath;
    command_ = commandLine(argv);
    startFailure_.clear();
    problem_.clear();
    ended_ = false;
    end_.clear();
    stopped_ = false;
    startedAt_ = std::chrono::steady_clock::now();
    Spawned spawned = spawn(argv, logPath, extraEnv, workDir);
    pid_ = spawned.pid;
    startFailure_ = std::move(spawned.failure);
    return pid_ > 0;
}

void TestProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) {
        return;
    }
    if (running()) {
        // The process leads its own group, so helpers it forked (an Erlang port mapper, a worker) go too.
        kill(-pid_, SIGTERM);
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stopped_ = true;
    }
    // The leader is not reaped yet (a zombie if it ended), so its id is still this group's and no other
    // process's: what is left of the group is killed before the id is given back.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended_) {
        ended_ = true;
        end_ = endText(WIFEXITED(status) ? CLD_EXITED : CLD_KILLED,
                       WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) +
               " after " + seconds(std::chrono::steady_clock::now() - startedAt_);
    }
    pid_ = -1;
}

bool TestProcess::running() const {
    if (pid_ <= 0 || ended_) {
        return false;
    }
    siginfo_t info{};
    // WNOWAIT: seen, not reaped; `stop` reaps it.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        ended_ = true;
        end_ = "ended unseen (" + errnoText(errno) + ")";
        return false;
    }
    if (info.si_pid != pid_) {
        return true;
    }
    ended_ = true;
    end_ = endText(info.si_code, info.si_status) + " after " +
           seconds(std::chrono::steady_clock::now() - startedAt_);
    return false;
}

std::string TestProcess::log() const {
    return readFile(logPath_);
}

std::string TestProcess::failure() const {
    if (!startFailure_.empty()) {
        return startFailure_;
    }
    if (command_.empty()) {
        return "nothing was started";
    }
    const bool runs = running();
    const std::string state = runs ? "still runs" : (stopped_ ? "was stopped by the test and " : "") + end_;
    return command_ + " " + state + (problem_.empty() ? std::string() : "; " + problem_) + "." +
           outputTail(log(), logPath_);
}

bool waitForOutput(TestProcess& process, const std::string& text, std::chrono::milliseconds timeout) {
    if (waitWhileRunning(
            &process, [&] { return process.log().find(text) != std::string::npos; }, timeout)) {
        return true;
    }
    noteMissed(process, "\"" + text + "\" in its output", timeout);
    return false;
}

int waitForListeningPort(TestProcess& process, std::chrono::milliseconds timeout) {
    return waitForPortAfter(process, "listening ", timeout);
}

int waitForPortAfter(TestProcess& process, const std::string& text, std::chrono::milliseconds timeout) {
    int port = 0;
    // A whole line that starts with the text; what follows it must be a port.
    const auto found = [&] {
        const std::string log = process.log();
        size_t at = log.find(text);
        while (at != std::string::npos && at > 0 && log[at - 1] != '\n') {
            at = log.find(text, at + 1);
        }
        const size_t end = at == std::string::npos ? std::string::npos : log.find('\n', at + text.size());
        if (end == std::string::npos) {
            return false;
        }
        const std::string number = log.substr(at + text.size(), end - at - text.size());
        const bool digits = !number.empty() && number.size() <= 5 &&
                            number.find_first_not_of("0123456789") == std::string::npos;
        port = digits && std::stoi(number) <= 65535 ? std::stoi(number) : 0;
        return true;
    };
    if (!waitWhileRunning(&process, found, timeout)) {
        noteMissed(process, "a line \"" + text + "<port>\" in its output", timeout);
    } else if (port == 0) {
        process.noteProblem("its line \"" + text + "\" is followed by no port number");
    }
    return port;
}

CommandResult runCommandResult(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                               const std::string& outputPath) {
    // Output nobody asked to keep goes to a file in memory, for the failure text.
    const int memory = outputPath.empty() ? memfd_create("command-output", MFD_CLOEXEC) : -1;
    struct stat before {};
    const off_t from = !outputPath.empty() && stat(outputPath.c_str(), &before) == 0 ? before.st_size : 0;
    const auto started = std::chrono::steady_clock::now();
    const Spawned spawned = spawn(argv, outputPath, {}, {}, memory);
    const auto output = [&] {
        std::string text;
        const int fd = memory >= 0 ? memory : open(outputPath.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        for (off_t at = memory >= 0 ? 0 : from;;) {
            const ssize_t got = pread(fd, buffer, sizeof buffer, at);
            if (got <= 0) {
                break;
            }
            text.append(buffer, static_cast<size_t>(got));
            at += got;
        }
        if (fd >= 0) {
            close(fd);
        }
        return text;
    };
    if (spawned.pid <= 0) {
        if (memory >= 0) {
            close(memory);
        }
        return {-1, spawned.failure};
    }
    const auto deadline = started + timeout;
    int status = 0;
    bool late = false;
    while (waitpid(spawned.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Not reaped yet: the group id is still its own.
            kill(-spawned.pid, SIGKILL);
            waitpid(spawned.pid, &status, 0);
            late = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int code = !late && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0) {
        if (memory >= 0) {
            close(memory);
        }
        return {0, {}};
    }
    const std::string how = late ? "ran past its time-out of " + seconds(timeout) + " and was killed"
                                 : endText(WIFEXITED(status) ? CLD_EXITED : CLD_KILLED,
                                           WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) +
                                       " after " + seconds(std::chrono::steady_clock::now() - started);
    return {code, commandLine(argv) + " " + how + "." + outputTail(output(), outputPath)};
}

int runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
               const std::string& outputPath) {
    return runCommandResult(argv, timeout, outputPath).status;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool writeFile(const std::string& path, const std::string& content) {
    return writeFileFailure(path, content).empty();
}

std::string writeFileFailure(const std::string& path, const std::string& content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return path + " could not be opened for writing: " + errnoText(errno);
    }
    for (size_t done = 0; done < content.size();) {
        const ssize_t wrote = write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            const int error = errno;
            close(fd);
            return path + " could not be written: " + errnoText(error);
        }
        done += static_cast<size_t>(wrote);
    }
    return close(fd) == 0 ? std::string() : path + " could not be written: " + errnoText(errno);
}

std::string errnoText(int error) {
    const char* name = strerrorname_np(error);
    return std::system_category().message(error) + " (" + (name != nullptr ? name : std::to_string(error)) +
           ")";
}

ScopedEnv::ScopedEnv(const std::string& name, const char* value) : name_(name) {
    const char* old = std::getenv(name.c_str());
    hadOld_ = old != nullptr;
    old_ = hadOld_ ? old : "";
    if (value != nullptr) {
        setenv(name.c_str(), value, 1);
    } else {
        unsetenv(name.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (hadOld_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

XvfbServer::~XvfbServer() {
    stop();
}

bool XvfbServer::start(std::chrono::milliseconds timeout) {
    // A display number of its own, drawn at random from a wide range rather than the lowest free one: a
    // server that another test program's server has just left can otherwise get that number while the
    // leaving one still removes its socket file, and clients then find no server. A number in use makes the
    // server refuse to start, and another is drawn.
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> numbers(1000, 30000);
    failure_.clear();
    if (dir_.path().empty()) {
        failure_ = "Xvfb was not started: " + dir_.failure();
        return false;
    }
    constexpr int kTries = 5;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        std::string missed = startOnce(std::to_string(numbers(random)), timeout);
        if (missed.empty()) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s",
                          display_.c_str() + 1);
            // A client must reach the server's socket; a start that cannot be reached is tried again.
            const bool reached =
                fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            const int error = errno;
            if (fd >= 0) {
                close(fd);
            }
            if (reached) {
                failure_.clear();
                return true;
            }
            missed = "Xvfb gave display " + display_ + ", but a client could not connect to " +
                     address.sun_path + ": " + errnoText(error);
        }
        failure_ += "try " + std::to_string(attempt) + " of " + std::to_string(kTries) + ": " + missed + "\n";
        stop();
    }
    return false;
}

namespace {

/// Xvfb's screen argument for a screen of width x height of Qt's pixels at the scale factor the programs
/// started from this one take (QT_SCALE_FACTOR; 1 when unset or not a positive number).
std::string screenOfQtPixels(int width, int height) {
    const char* set = std::getenv("QT_SCALE_FACTOR");
    double factor = set != nullptr ? std::strtod(set, nullptr) : 1.0;
    if (!(factor > 0.0)) {
        factor = 1.0;
    }
    return std::to_string(std::lround(width * factor)) + "x" + std::to_string(std::lround(height * factor)) +
           "x24";
}

}  // namespace

std::string XvfbServer::startOnce(const std::string& displayNumber, std::chrono::milliseconds timeout) {
    stop();
    // -noreset: an X server resets when its last client leaves, and a client connecting during that
    // reset is refused, as happens when a test's helper (the window manager's readiness probe) leaves
    // just as the program under test connects. The server writes its display number to descriptor 3 once
    // it is ready for clients. -r: no key repeats; a test's key press held past the repeat delay by a
    // loaded machine (between xdotool's press and release) would type its letter twice.
    const std::vector<std::string> argv = {"Xvfb",  ":" + displayNumber, "-displayfd", "3",  "-screen", "0",
                                           screenOfQtPixels(1280, 1024), "-nolisten",  "tcp", "-noreset", "-r"};
    const std::string logPath = dir_.file("xvfb-" + displayNumber + ".log");
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        return "no pipe for Xvfb's display number: " + errnoText(errno);
    }
    const auto started = std::chrono::steady_clock::now();
    const Spawned spawned = spawn(argv, logPath, {}, {}, -1, channel[1]);
    close(channel[1]);
    if (spawned.pid <= 0) {
        close(channel[0]);
        return spawned.failure;
    }
    pid_ = spawned.pid;
    std::string number;
    std::string missed;
    const auto deadline = started + timeout;
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{channel[0], POLLIN, 0};
        const int polled = left.count() <= 0 ? 0 : poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            missed = "it gave no display number within " + seconds(timeout);
            break;
        }
        char buffer[32];
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got <= 0) {
            missed = "it closed descriptor 3 without giving its display number";
            break;
        }
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    if (missed.empty()) {
        display_ = ":" + number.substr(0, number.find('\n'));
        return {};
    }
    // A server that closed its end is ending: its status comes a moment later.
    int status = 0;
    pid_t ended = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
         (ended = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string how = "still ran";
    if (ended == pid_) {
        pid_ = -1;
        how = endText(WIFEXITED(status) ? CLD_EXITED : CLD_KILLED,
                      WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)) +
              " after " + seconds(std::chrono::steady_clock::now() - started);
    }
    return commandLine(argv) + " " + how + "; " + missed + "." + outputTail(readFile(logPath), logPath);
}

void XvfbServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    display_.clear();
}

}  // namespace testsupport
