/*
 * Reports facts about the build, the system and the running process. The system name and the
 * executable's path are read again on each call, and a failed read gives a fallback or an empty
 * string, not an error. The machine identifier is the only state kept here.
 */
#include "ProgramInfo.h"

#include <fstream>
#include <mutex>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

#ifndef QUORVALEN_VERSION
#error "QUORVALEN_VERSION must be defined by the build"
#endif

namespace quorvalen {

namespace {

// Guards machineIdValue, which one thread may set while others read it.
std::mutex machineIdMutex;
String machineIdValue;

/// The value of one key of an os-release file, its quotes and escapes removed; "" when absent.
std::string osReleaseValue(const char* path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Including the "=" keeps a longer key that starts with the same letters from matching;
        // the first matching line wins.
        if (line.compare(0, key.size() + 1, key + "=") != 0) {
            continue;
        }
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            std::string unquoted;
            for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                // A backslash just before the closing quote has nothing to escape and is kept.
                // Otherwise the next character is taken as it is, so "a\"b" gives a"b.
                if (value[i] == '\\' && i + 2 < value.size()) {
                    ++i;
                }
                unquoted += value[i];
            }
            value = unquoted;
        }
        return value;
    }
    return std::string();
}

}  // namespace

String programVersion() {
    return String(QUORVALEN_VERSION);
}

String windowsProductName() {
    // A file that cannot be opened gives "" just as a missing key does, so the second path is
    // tried in both cases.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::string name = osReleaseValue(path, "PRETTY_NAME");
        if (!name.empty()) {
            return String::fromUtf8(name);
        }
    }
    utsname system{};
    if (uname(&system) == 0 && system.sysname[0] != '\0') {
        return String::fromUtf8(system.sysname);
    }
    return String("Windows");
}

String moduleFilePath() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts a long path without an error and adds no terminator, so a full buffer counts
    // as too long.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return String();
    }
    String path = String::fromUtf8(std::string_view(buffer, static_cast<std::size_t>(length)));
    if (path.length() > 1023) {
        return String();
    }
    return path;
}

String machineId() {
    std::lock_guard<std::mutex> lock(machineIdMutex);
    return machineIdValue;
}

void setMachineId(const String& id) {
    std::lock_guard<std::mutex> lock(machineIdMutex);
    machineIdValue = id;
}

}  // namespace quorvalen
