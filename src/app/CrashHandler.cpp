#include "CrashHandler.h"

#include "CrashFrames.h"
#include "SignalSafeText.h"

#include "base/DataFolders.h"
#include "base/LocalTime.h"
#include "base/ProgramInfo.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvalen {

namespace {

constexpr int kRestartGraceSeconds = 30;
constexpr int kRestartWindowSeconds = 600;
constexpr int kMaxRestartsInWindow = 3;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kPathSize = 4096;

// Everything below is prepared by installCrashHandler and only read by the handler.
char reportPrefix[kPathSize];  // crashes folder + "quorvalen_" + version + "_" + machine id + "_"
char versionText[64];
char executablePath[kPathSize];
char restartSwitch[] = "/restart";
char* restartArguments[3] = {executablePath, restartSwitch, nullptr};
std::vector<std::string> keptEnvironment;
std::vector<char*> restartEnvironment;  // keptEnvironment, then restartsEntry, then null
char restartsEntry[256];
int64_t startTime = 0;
int64_t localOffset = 0;
int64_t earlierRestarts[kMaxRestartsInWindow];
int earlierRestartCount = 0;
// Room for the report buffers below and the unwinder, with sanitizer redzones.
alignas(16) char alternateStack[256 * 1024];

// The crash mutex: the id of the thread that writes its report, 0 when none does.
std::atomic<pid_t> reportOwner{0};
std::atomic<int> threadsInHandler{0};
std::atomic<bool> restartStarted{false};

using SafeText = SignalSafeText<kPathSize + 256>;

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

void copyText(char* destination, std::size_t size, const std::string& text) {
    const std::size_t count = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(destination, text.data(), count);
    destination[count] = '\0';
}

int64_t utcNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

/// The restart times that count against the budget at `now`.
int recentRestarts(int64_t now) {
    int count = 0;
    for (int i = 0; i < earlierRestartCount; ++i) {
        if (now - earlierRestarts[i] < kRestartWindowSeconds) {
            ++count;
        }
    }
    return count;
}

void fillRestartsEntry(int64_t now) {
    SafeText entry;
    entry.add(kCrashRestartsVariable);
    entry.add("=");
    for (int i = 0; i < earlierRestartCount; ++i) {
        if (now - earlierRestarts[i] < kRestartWindowSeconds) {
            entry.add(earlierRestarts[i]);
            entry.add(",");
        }
    }
    entry.add(now);
    std::size_t count = entry.length() < sizeof restartsEntry - 1 ? entry.length() : sizeof restartsEntry - 1;
    std::memcpy(restartsEntry, entry.text(), count);
    restartsEntry[count] = '\0';
}

/// The lines of /proc/self/maps that map code, so the backtrace's addresses can be placed.
void writeExecutableMappings(int out) {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        return;
    }
    char chunk[4096];
    char line[1024];
    std::size_t lineLength = 0;
    ssize_t got;
    while ((got = read(maps, chunk, sizeof chunk)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] != '\n') {
                if (lineLength < sizeof line - 1) {
                    line[lineLength++] = chunk[i];
                }
                continue;
            }
            // "start-end perms offset device inode path": the third letter of perms is 'x' for code.
            const char* space = static_cast<const char*>(std::memchr(line, ' ', lineLength));
            if (space != nullptr && space + 3 < line + lineLength && space[3] == 'x') {
                line[lineLength++] = '\n';
                (void)!write(out, line, lineLength);
            }
            lineLength = 0;
        }
    }
    close(maps);
}

void writeReport(int out, int signal, const siginfo_t* info, pid_t thread, int64_t now) {
    SafeText head;
    head.add("Quorvalen crash report\nsignal: ");
    head.add(static_cast<int64_t>(signal));
    head.add(" (");
    head.add(signalName(signal));
    head.add(")\ncode: ");
    head.add(static_cast<int64_t>(info != nullptr ? info->si_code : 0));
    head.add("\naddress: ");
    head.addHex(info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    head.add("\nthread: ");
    head.add(static_cast<int64_t>(thread));
    head.add("\nversion: ");
    head.add(versionText);
    head.add("\ntime (UTC seconds): ");
    head.add(now);
    head.add("\nstarted (UTC seconds): ");
    head.add(startTime);
    head.add("\n\nbacktrace:\n");
    head.writeTo(out);
    void* frames[64];
    const int depth = backtrace(frames, 64);
    writeCrashFrames(out, frames, depth);
    SafeText middle;
    middle.add("\nexecutable mappings:\n");
    middle.writeTo(out);
    writeExecutableMappings(out);
    SafeText tail;
    tail.add("end of report\n");
    tail.writeTo(out);
}

void startRestart(int64_t now) {
    fillRestartsEntry(now);
    const pid_t child = _Fork();
    if (child != 0) {
        return;
    }
    // The handler runs with the signal blocked, and a blocked mask survives execve.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    execve(executablePath, restartArguments, restartEnvironment.data());
    _exit(127);
}

void takeReportOwnership(pid_t thread) {
    for (;;) {
        pid_t expected = 0;
        if (reportOwner.compare_exchange_strong(expected, thread)) {
            return;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void endBySignal(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Blocked while the handler runs: delivered, with the default action, when the handler returns (a
    // fault instead faults again on return, now with the default action too).
    raise(signal);
}

void onCrashSignal(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    const pid_t thread = gettid();
    if (reportOwner.load() == thread) {
        // The handler itself crashed: give up on the report.
        endBySignal(signal);
        return;
    }
    threadsInHandler.fetch_add(1);
    takeReportOwnership(thread);

    const int64_t now = utcNow();
    const bool restart = now - startTime >= kRestartGraceSeconds &&
                         recentRestarts(now) < kMaxRestartsInWindow && !restartStarted.load();
    SafeText path;
    path.add(reportPrefix);
    path.add(now + localOffset);
    path.add(".dmp");
    // Written aside and renamed into place, so a report cut short (another thread ended the process) never
    // replaces a complete one of the same second, and the upload worker never sees half a report.
    SafeText partPath;
    partPath.add(path.text());
    partPath.add(".part");
    int report = open(partPath.text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (report >= 0) {
        writeReport(report, signal, info, thread, now);
        close(report);
        if (rename(partPath.text(), path.text()) != 0) {
            unlink(partPath.text());
            report = -1;
        }
    }
    SafeText notice;
    notice.add("Quorvalen crashed (");
    notice.add(signalName(signal));
    notice.add(" in thread ");
    notice.add(static_cast<int64_t>(thread));
    notice.add(report >= 0 ? "); report: " : "); no report could be written: ");
    notice.add(path.text());
    notice.add(restart ? "; restarting\n" : "\n");
    notice.writeTo(STDERR_FILENO);
    if (restart) {
        restartStarted.store(true);
        startRestart(now);
    }
    reportOwner.store(0);

    // The last thread to finish its report ends the process, so every crashing thread gets its report.
    if (threadsInHandler.fetch_sub(1) > 1) {
        for (;;) {
            const timespec pause{1, 0};
            nanosleep(&pause, nullptr);
        }
    }
    errno = savedErrno;
    endBySignal(signal);
}

void readEarlierRestarts() {
    earlierRestartCount = 0;
    const char* value = std::getenv(kCrashRestartsVariable);
    if (value == nullptr) {
        return;
    }
    const int64_t now = utcNow();
    const char* cursor = value;
    while (*cursor != '\0') {
        char* end = nullptr;
        const long long time = std::strtoll(cursor, &end, 10);
        if (end == cursor) {
            break;
        }
        if (now - time < kRestartWindowSeconds && earlierRestartCount < kMaxRestartsInWindow) {
            earlierRestarts[earlierRestartCount++] = time;
        }
        cursor = *end == ',' ? end + 1 : end;
    }
}

void prepareRestartEnvironment() {
    const std::string prefix = std::string(kCrashRestartsVariable) + "=";
    keptEnvironment.clear();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) {
            keptEnvironment.emplace_back(*entry);
        }
    }
    restartEnvironment.clear();
    for (std::string& entry : keptEnvironment) {
        restartEnvironment.push_back(entry.data());
    }
    restartEnvironment.push_back(restartsEntry);
    restartEnvironment.push_back(nullptr);
}

}  // namespace

bool installCrashHandler(int64_t startUtc) {
    startTime = startUtc;
    const int64_t now = utcNow();
    localOffset = currentLocalTime() - now;
    copyText(versionText, sizeof versionText, programVersion().toUtf8());
    copyText(executablePath, sizeof executablePath, moduleFilePath().toUtf8());
    copyText(reportPrefix, sizeof reportPrefix,
             (crashesFolder() + "quorvalen_" + programVersion() + "_" + machineId() + "_").toUtf8());
    readEarlierRestarts();
    prepareRestartEnvironment();
    // The first call loads the unwinder, which a signal handler could not do safely.
    void* frames[4];
    backtrace(frames, 4);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    bool installed = sigaltstack(&stack, nullptr) == 0;
    struct sigaction action {};
    action.sa_sigaction = onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
        installed = sigaction(signal, &action, nullptr) == 0 && installed;
    }
    return installed;
}

}  // namespace quorvalen
