#pragma once

#include "support/TestSupport.h"

#include "base/DataFolders.h"

#include <string>
#include <sys/stat.h>

/// A data folder of its own for one test: a fresh temporary folder recorded as the program's data folder,
/// with its "config" folder made, and the per-user key of protected strings kept inside it too.
class TempConfigFolder {
public:
    TempConfigFolder() {
        ::mkdir(dir_.file("config").c_str(), 0700);
        ::mkdir(dir_.file("keys").c_str(), 0700);
        quorvalen::setDataFolder(quorvalen::String::fromUtf8(dir_.path() + "/"));
    }
    ~TempConfigFolder() { quorvalen::setDataFolder(quorvalen::String()); }

    /// The path of a file in the config folder.
    std::string file(const std::string& name) const { return dir_.file("config/" + name); }
    std::string read(const std::string& name) const { return testsupport::readFile(file(name)); }
    void write(const std::string& name, const std::string& content) const {
        testsupport::writeFile(file(name), content);
    }
    /// Permission bits of a file in the config folder; -1 when it is missing.
    int mode(const std::string& name) const {
        struct stat info {};
        return ::stat(file(name).c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
    }
    const testsupport::TempDir& dir() const { return dir_; }

private:
    testsupport::TempDir dir_;
    testsupport::ScopedEnv keys_{"XDG_CONFIG_HOME", dir_.file("keys").c_str()};
};
