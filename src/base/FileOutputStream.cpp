/*
 * Writes a file from its start through a descriptor held under an exclusive lock, which goes when
 * the descriptor is closed.
 */
#include "FileOutputStream.h"

#include "FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvalen {

FileOutputStream::~FileOutputStream() {
    filehandle::close(fd_);
}

int FileOutputStream::open(const String& path) {
    close();
    // Truncating only after the lock is ours keeps a file that another stream is reading intact.
    fd_ = filehandle::openLocked(path, O_WRONLY | O_CREAT, LOCK_EX);
    if (fd_ < 0) {
        return -1;
    }
    struct stat info {};
    // Only regular files are emptied; others that can be opened, such as a device, are written as
    // they are.
    if (fstat(fd_, &info) != 0 || (S_ISREG(info.st_mode) && ftruncate(fd_, 0) != 0)) {
        close();
        return -1;
    }
    return 0;
}

void FileOutputStream::close() {
    filehandle::close(fd_);
}

int FileOutputStream::write(const char* buffer, int offset, int count) {
    if (fd_ < 0 || offset < 0 || count < 0 || (buffer == nullptr && count > 0)) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    const char* p = buffer + offset;
    size_t left = static_cast<size_t>(count);
    // One call may take only part: if 4 of 10 bytes are taken, the next starts at the fifth with 6
    // left. After a failure, earlier parts stay in the file.
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return count;
}

}  // namespace quorvalen
