/*
 * Gives start-up tests a temporary folder tree to run the probe in and a way to run it to its end.
 * The sandbox turns its folders into environment entries, which the test passes on together with a
 * log path; the forked child applies them on top of the inherited environment and sends both
 * output streams to that log. The parent polls for the end and reads the log back into the result.
 * The remaining helpers poll or inspect what a run left behind.
 */
#include "StartupSandbox.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

StartupSandbox::StartupSandbox() {
    for (const char* name : {"data", "config", "runtime"}) {
        mkdir(folder_.file(name).c_str(), 0700);
    }
}

std::vector<std::string> StartupSandbox::environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> entries = {
        "XDG_DATA_HOME=" + dataHome(),
        "XDG_CONFIG_HOME=" + configHome(),
        "XDG_RUNTIME_DIR=" + runtimeFolder(),
        "QT_QPA_PLATFORM=offscreen",
        "QT_FONT_DPI=96",
    };
    for (const std::string& entry : extra) {
        // The name keeps its "=", so replacing "QT_FONT_DPI=" cannot hit a longer name that begins
        // alike. Every extra entry must therefore contain a "=".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&name](const std::string& kept) { return kept.rfind(name, 0) == 0; }),
                      entries.end());
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> probeCommand(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {STARTUP_PROBE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

ProbeResult runProbe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                     const std::string& logPath, std::chrono::milliseconds timeout) {
    const std::vector<std::string> command = probeCommand(arguments);
    // These pointers lead into the strings of `command`, which must stay unchanged until the exec.
    std::vector<char*> argv;
    for (const std::string& argument : command) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child leads a new session and process group, so the time-out can also kill processes
        // it started that stayed in the group.
        setsid();
        const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        for (const std::string& entry : environment) {
            // An entry "NAME=" with nothing after it removes the variable.
            const std::size_t equals = entry.find('=');
            if (equals + 1 == entry.size()) {
                unsetenv(entry.substr(0, equals).c_str());
            } else {
                // putenv keeps the pointer instead of copying; the caller's vector still holds the
                // string when execv reads it.
                putenv(const_cast<char*>(entry.c_str()));
            }
        }
        execv(argv[0], argv.data());
        // Reached only when execv failed; _exit skips the exit handlers and stream buffers
        // inherited from the test process.
        _exit(127);
    }
    ProbeResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            // Collects the killed child so that no zombie stays; `ended` keeps its false.
            waitpid(pid, &status, 0);
            result.output = readFile(logPath);
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.ended = true;
    // A probe that dies of SIGSEGV gives exit status -1 and signal 11.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.output = readFile(logPath);
    return result;
}

bool waitForFileLine(const std::string& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waiting for the line break keeps a caller from reading a half-written pid.
        if (readFile(path).find('\n') != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int countOf(const std::string& text, const std::string& part) {
    int found = 0;
    // Moving on by one character counts overlapping matches too: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testsupport
