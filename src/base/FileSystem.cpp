/*
 * Sizes, copies, moves, deletes, compares and lists files by handing UTF-8 paths to Linux system
 * calls. Functions that look inside a file open it first and query the descriptor, so the answer
 * belongs to the file that was opened even if the path is renamed meanwhile. Failures come back as
 * negative numbers, mostly through minusError, which is given errno before the Descriptor
 * destructors run and so before close can change it. The functions share no state.
 */
#include "FileSystem.h"

#include "base/ReplacementFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvalen {

namespace {

/// Minus the system error code; a code that is already 0 or negative is returned unchanged.
int minusError(int code) {
    return code > 0 ? -code : code;
}

// Owns a descriptor and closes it on every way out of a function. A negative number is accepted,
// so the result of open can be passed in directly and tested with get(). Copying is disabled
// because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

/// Creation time in nanoseconds, or the modification time where the file system keeps no creation time.
bool creationTime(const String& path, int64_t& nanoseconds) {
    Descriptor file(::open(path.toUtf8().c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return false;
    }
    struct statx info {};
    // The empty path together with AT_EMPTY_PATH makes statx describe the open descriptor itself.
    if (statx(file.get(), "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &info) != 0) {
        return false;
    }
    // The mask reports what the file system really filled in, so the fallback is decided
    // separately for each file.
    const struct statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    nanoseconds = stamp.tv_sec * int64_t{1000000000} + stamp.tv_nsec;
    return true;
}

}  // namespace

int64_t fileSize(const String& path) {
    Descriptor file(::open(path.toUtf8().c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(file.get(), &info) != 0) {
        return minusError(errno);
    }
    // A folder can be opened read-only without an error, so it has to be turned away explicitly.
    if (S_ISDIR(info.st_mode)) {
        return -1;
    }
    return info.st_size;
}

int copyFile(const String& destination, const String& source) {
    Descriptor in(::open(source.toUtf8().c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return minusError(errno);
    }
    struct stat info {};
    if (fstat(in.get(), &info) != 0) {
        return minusError(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return minusError(EISDIR);
    }
    ReplacementFile out;
    // The mask drops the file type and keeps the mode bits: 0100644 becomes 0644.
    if (int result = out.open(destination, info.st_mode & 07777); result != 0) {
        return result;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return minusError(errno);
        }
        if (got == 0) {
            break;
        }
        if (int result = out.write(std::string_view(buffer, static_cast<std::size_t>(got))); result != 0) {
            return result;
        }
    }
    // Reached only after read has reported the end of the source; the earlier returns leave the
    // replacement uncommitted.
    return out.commit();
}

int moveFile(const String& destination, const String& source) {
    // Nothing is copied here, so a destination on another file system fails with -EXDEV.
    if (std::rename(source.toUtf8().c_str(), destination.toUtf8().c_str()) != 0) {
        return minusError(errno);
    }
    return 0;
}

int deleteFile(const String& path) {
    if (::unlink(path.toUtf8().c_str()) != 0) {
        return minusError(errno);
    }
    return 0;
}

void fileCreatedAfter(const String& first, const String& second, bool& later, int& error) {
    int64_t firstTime = 0;
    int64_t secondTime = 0;
    if (!creationTime(first, firstTime) || !creationTime(second, secondTime)) {
        error = -1;
        return;
    }
    // Equal times give false.
    later = firstTime > secondTime;
    error = 0;
}

int listDirectory(const String& folder, Vector<String>& out) {
    out.clear();
    const std::string path = folder.toUtf8();
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) {
        return -1;
    }
    Vector<String> folders;
    Vector<String> files;
    while (const dirent* entry = ::readdir(directory)) {
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems give no type in the entry, and a link shows only its own. Following it
        // with fstatat settles both; a link that leads nowhere fails there and is listed among the
        // files.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // A link to a folder is listed as a folder, as the folder it leads to.
            struct stat info {};
            isFolder = fstatat(dirfd(directory), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        String name = String::fromUtf8(entry->d_name);
        if (isFolder) {
            name += u'/';
            folders.push_back(std::move(name));
        } else {
            files.push_back(std::move(name));
        }
    }
    ::closedir(directory);
    // The folder names already carry their slash here, so it takes part in the comparison.
    std::stable_sort(folders.begin(), folders.end());
    std::stable_sort(files.begin(), files.end());
    out = std::move(folders);
    out.insert(out.end(), files.begin(), files.end());
    return 0;
}

}  // namespace quorvalen
