/*
 * Reads a file through a descriptor held under a shared lock from open to close.
 */
#include "FileInputStream.h"

#include "FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quorvalen {

FileInputStream::~FileInputStream() {
    filehandle::close(fd_);
}

int FileInputStream::open(const String& path) {
    close();
    fd_ = filehandle::openLocked(path, O_RDONLY, LOCK_SH);
    return fd_ >= 0 ? 0 : -1;
}

void FileInputStream::close() {
    filehandle::close(fd_);
}

// May return fewer bytes than asked for; 0 means the end of the file, or a count of 0.
int FileInputStream::read(char* buffer, int offset, int count) {
    if (fd_ < 0 || buffer == nullptr || offset < 0 || count < 0) {
        return -1;
    }
    ssize_t n;
    do {
        n = ::read(fd_, buffer + offset, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

}  // namespace quorvalen
