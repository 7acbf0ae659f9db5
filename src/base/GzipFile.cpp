/*
 * Compresses a file through zlib into a ReplacementFile, which takes the destination's place only
 * at the final commit. Errors after the writer exists are gathered in one flag, so that both
 * descriptors are closed on a single path.
 */
#include "GzipFile.h"

#include "base/FileSystem.h"
#include "base/ReplacementFile.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace quorvalen {

int gzipFile(const String& source, const String& destination) {
    ReplacementFile out;
    if (out.open(destination, 0600) != 0) {
        return -1;
    }
    // The gzip writer closes the descriptor it is given; the replacement file keeps its own to commit.
    const int gzipFd = dup(out.fd());
    gzFile writer = gzipFd >= 0 ? gzdopen(gzipFd, "wb") : nullptr;
    if (writer == nullptr) {
        // A failed gzdopen leaves the duplicate open, so it is closed here.
        if (gzipFd >= 0) {
            ::close(gzipFd);
        }
        return -1;
    }
    const int64_t size = fileSize(source);
    const int in = ::open(source.toUtf8().c_str(), O_RDONLY | O_CLOEXEC);
    int64_t copied = 0;
    bool failed = size <= 0 || in < 0;
    while (!failed && copied < size) {
        char chunk[4096];
        const ssize_t got = ::read(in, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            failed = true;
            break;
        }
        // Bytes added to the source meanwhile are left out: with a size of 10000, two chunks of
        // 4096 leave 1808 to take from the third.
        const int64_t wanted = std::min<int64_t>(got, size - copied);
        if (gzwrite(writer, chunk, static_cast<unsigned>(wanted)) != wanted) {
            failed = true;
        }
        copied += wanted;
    }
    if (in >= 0) {
        ::close(in);
    }
    // gzclose writes the trailer; its failure means a damaged file.
    if (gzclose(writer) != Z_OK) {
        failed = true;
    }
    if (failed) {
        return -1;
    }
    // Must follow gzclose, which flushes the data zlib still buffers.
    return out.commit() == 0 ? 0 : -1;
}

}  // namespace quorvalen
