#pragma once

#include "support/TestSupport.h"

#include "base/DataFolders.h"

#include <initializer_list>
#include <string>
#include <sys/stat.h>

/// A data folder of its own for one test: a fresh temporary folder, recorded as the program's data folder,
/// with the subfolders named made in it.
class TempDataFolder {
public:
    explicit TempDataFolder(std::initializer_list<const char*> subfolders) {
        for (const char* name : subfolders) {
            ::mkdir(dir_.file(name).c_str(), 0700);
        }
        quorvalen::setDataFolder(quorvalen::String::fromUtf8(dir_.path() + "/"));
    }
    ~TempDataFolder() { quorvalen::setDataFolder(quorvalen::String()); }
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    /// The path of a file in a subfolder ("smiles/smiles.txt").
    std::string file(const std::string& relative) const { return dir_.file(relative); }
    std::string read(const std::string& relative) const { return testsupport::readFile(file(relative)); }
    bool write(const std::string& relative, const std::string& content) const {
        return testsupport::writeFile(file(relative), content);
    }
    bool exists(const std::string& relative) const {
        struct stat info {};
        return ::stat(file(relative).c_str(), &info) == 0;
    }

private:
    testsupport::TempDir dir_;
};
