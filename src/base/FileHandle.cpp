#include "FileHandle.h"

#include "String.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvalen::filehandle {

int openLocked(const String& path, int flags, int lock) {
    std::string name = path.toUtf8();
    if (name.empty() || name.find('\0') != std::string::npos) {
        return -1;
    }
    int fd;
    do {
        fd = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    // flock locks belong to the open file description, so two streams of this process exclude each other
    // just as two processes do.
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || flock(fd, lock | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void close(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace quorvalen::filehandle
