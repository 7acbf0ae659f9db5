#include "TestSupport.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// In a forked child: should the test program die without stopping its servers (a crash, a kill at a time
// limit), the kernel kills them too instead of leaving them running for ever.
void dieWithParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(126);
    }
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& outputPath,
            const std::vector<std::string>& extraEnv, const std::string& workDir) {
    std::vector<char*> args = cStrings(argv);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    setsid();
    dieWithParent(parent);
    int out =
        open(outputPath.empty() ? "/dev/null" : outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        close(out);
    }
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) {
        dup2(in, STDIN_FILENO);
        close(in);
    }
    for (const std::string& entry : extraEnv) {
        putenv(const_cast<char*>(entry.c_str()));
    }
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
        _exit(126);
    }
    execvp(args[0], args.data());
    _exit(127);
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvalen-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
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

bool waitForTcpPort(const std::string& host, int port, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (ok) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TestProcess::~TestProcess() {
    stop();
}

bool TestProcess::start(const std::vector<std::string>& argv, const std::string& logPath,
                        const std::vector<std::string>& extraEnv, const std::string& workDir) {
    stop();
    logPath_ = logPath;
    pid_ = spawn(argv, logPath, extraEnv, workDir);
    return pid_ > 0;
}

void TestProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) {
        return;
    }
    // The process leads its own group, so helpers it forked (an Erlang port mapper, a worker) go too.
    kill(-pid_, SIGTERM);
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + grace;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid_, SIGKILL);
    pid_ = -1;
}

bool TestProcess::running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

std::string TestProcess::log() const {
    return readFile(logPath_);
}

bool waitForOutput(TestProcess& process, const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (process.log().find(text) != std::string::npos) {
            return true;
        }
        if (!process.running()) {
            return process.log().find(text) != std::string::npos;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int waitForListeningPort(TestProcess& process, std::chrono::milliseconds timeout) {
    return waitForPortAfter(process, "listening ", timeout);
}

int waitForPortAfter(TestProcess& process, const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Whether it still ran is taken before its output is read, so that a line written just before it
        // ended is still seen.
        const bool ended = !process.running();
        const std::string log = process.log();
        size_t at = log.find(text);
        while (at != std::string::npos && at > 0 && log[at - 1] != '\n') {
            at = log.find(text, at + 1);
        }
        const size_t end = at == std::string::npos ? std::string::npos : log.find('\n', at + text.size());
        if (end != std::string::npos) {
            const std::string number = log.substr(at + text.size(), end - at - text.size());
            const bool digits = !number.empty() && number.size() <= 5 &&
                                number.find_first_not_of("0123456789") == std::string::npos;
            const int port = digits ? std::stoi(number) : 0;
            return port <= 65535 ? port : 0;
        }
        if (ended || std::chrono::steady_clock::now() > deadline) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int runCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
               const std::string& outputPath) {
    pid_t pid = spawn(argv, outputPath, {}, {});
    if (pid <= 0) {
        return -1;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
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

namespace {

// Whether a client can reach the server's socket (a start that cannot be reached is tried again).
bool acceptsClients(const std::string& number) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s", number.c_str());
    const bool reached = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return reached;
}

}  // namespace

bool XvfbServer::start(std::chrono::milliseconds timeout) {
    // A display number of its own, drawn at random from a wide range rather than the lowest free one: a
    // server that another test program's server has just left can otherwise get that number while the
    // leaving one still removes its socket file, and clients then find no server. A number in use makes the
    // server refuse to start, and another is drawn.
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> numbers(1000, 30000);
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (startOnce(std::to_string(numbers(random)), timeout) && acceptsClients(display_.substr(1))) {
            return true;
        }
        stop();
    }
    return false;
}

bool XvfbServer::startOnce(const std::string& displayNumber, std::chrono::milliseconds timeout) {
    const std::string display = ":" + displayNumber;
    stop();
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        setsid();
        dieWithParent(parent);
        // The server writes its display number to descriptor 3 once it is ready for clients.
        dup2(channel[1], 3);
        int quiet = open("/dev/null", O_RDWR);
        if (quiet >= 0) {
            dup2(quiet, STDIN_FILENO);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        // -noreset: an X server resets when its last client leaves, and a client connecting during that
        // reset is refused, as happens when a test's helper (the window manager's readiness probe) leaves
        // just as the program under test connects.
        execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0 && number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{channel[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[32];
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    if (pid_ < 0 || number.find('\n') == std::string::npos) {
        stop();
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

void XvfbServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    display_.clear();
}

}  // namespace testsupport
