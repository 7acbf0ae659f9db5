#include "ReplacementFile.h"

#include "base/Random.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quorvalen {

namespace {

// The batch and the thread it belongs to. Not a thread_local: a thread-local block in the program trips
// LeakSanitizer's walk over the threads of programs that load Qt's plug-ins.
std::atomic<ReplacementBatch*> currentBatch{nullptr};
std::atomic<std::thread::id> batchThread{};

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/// Flushes the file system of each folder once. 0, or minus the first error.
int syncFileSystems(const std::set<std::string>& folders) {
    int result = 0;
    for (const std::string& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || syncfs(fd) != 0) {
            result = result != 0 ? result : -errno;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return result;
}

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporarySuffix = 10;
constexpr const char* kTemporaryAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

// The new name is only durable once the folder's entry list is on disk. The file is in place either way,
// so a folder that cannot be flushed is not a failure of the write.
void syncFolderOf(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

}  // namespace

ReplacementFile::~ReplacementFile() {
    discard();
}

int ReplacementFile::open(const String& target, mode_t mode) {
    discard();
    target_ = target.toUtf8();
    // A random suffix keeps two writers of the same target apart; O_EXCL makes sure the name is new.
    for (int attempt = 0; attempt < 8; ++attempt) {
        temporary_ = target_ + std::string(kTemporaryMark) +
                     randomString(kTemporarySuffix, kTemporaryAlphabet);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            return 0;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int error = errno;
    temporary_.clear();
    return -error;
}

int ReplacementFile::open(const String& target, const String& temporary, mode_t mode) {
    discard();
    target_ = target.toUtf8();
    const std::string name = temporary.toUtf8();
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
        return -errno;
    }
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0) {
        return -errno;
    }
    temporary_ = name;
    return 0;
}

int ReplacementFile::write(std::string_view bytes) {
    if (fd_ < 0) {
        return -EBADF;
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int ReplacementFile::commit() {
    if (fd_ < 0) {
        return -EBADF;
    }
    int result = 0;
    ReplacementBatch* batch = ReplacementBatch::current();
    if (batch == nullptr && fsync(fd_) != 0) {
        result = -errno;
    }
    if (::close(fd_) != 0 && result == 0) {
        result = -errno;
    }
    fd_ = -1;
    if (result == 0 && batch != nullptr) {
        // The batch flushes and renames it with the others.
        batch->add(std::move(temporary_), std::move(target_));
        temporary_.clear();
        return 0;
    }
    if (result == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        result = -errno;
    }
    if (result != 0) {
        ::unlink(temporary_.c_str());
    } else {
        syncFolderOf(target_);
    }
    temporary_.clear();
    return result;
}

void ReplacementFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

ReplacementBatch::ReplacementBatch() {
    ReplacementBatch* none = nullptr;
    if (currentBatch.compare_exchange_strong(none, this)) {
        batchThread = std::this_thread::get_id();
        current_ = true;
    }
}

ReplacementBatch::~ReplacementBatch() {
    for (const auto& file : files_) {
        ::unlink(file.first.c_str());
    }
    if (current_) {
        batchThread = std::thread::id();
        currentBatch = nullptr;
    }
}

ReplacementBatch* ReplacementBatch::current() {
    ReplacementBatch* batch = currentBatch.load();
    return batch != nullptr && batchThread.load() == std::this_thread::get_id() ? batch : nullptr;
}

void ReplacementBatch::add(std::string temporary, std::string target) {
    files_.emplace_back(std::move(temporary), std::move(target));
}

int ReplacementBatch::finish(std::string* notPlaced) {
    std::set<std::string> folders;
    for (const auto& file : files_) {
        folders.insert(folderOf(file.second));
    }
    // Every byte is on disk before any name points at it.
    int result = syncFileSystems(folders);
    if (result != 0) {
        return result;
    }
    std::vector<std::pair<std::string, std::string>> files;
    files.swap(files_);
    for (const auto& file : files) {
        if (std::rename(file.first.c_str(), file.second.c_str()) != 0) {
            if (result == 0) {
                result = -errno;
                if (notPlaced != nullptr) {
                    *notPlaced = file.second;
                }
            }
            ::unlink(file.first.c_str());
        }
    }
    const int synced = syncFileSystems(folders);
    return result != 0 ? result : synced;
}

int writeFileReplacing(const String& path, std::string_view bytes, mode_t mode) {
    ReplacementFile file;
    int result = file.open(path, mode);
    if (result == 0) {
        result = file.write(bytes);
    }
    if (result == 0) {
        result = file.commit();
    }
    return result;
}

bool isReplacementTemporaryName(std::string_view name) {
    const std::size_t tail = kTemporaryMark.size() + kTemporarySuffix;
    if (name.size() <= tail || name.substr(name.size() - tail, kTemporaryMark.size()) != kTemporaryMark) {
        return false;
    }
    for (const char c : name.substr(name.size() - kTemporarySuffix)) {
        if (std::string_view(kTemporaryAlphabet).find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

int removeStaleReplacementFiles(const String& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(std::filesystem::path(folder.toUtf8()), error);
    int removed = 0;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // Only regular files: a link of that name is left alone, as is what it points to.
        if (!entries->is_symlink(error) && entries->is_regular_file(error) &&
            isReplacementTemporaryName(entries->path().filename().string()) &&
            ::unlink(entries->path().c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace quorvalen
