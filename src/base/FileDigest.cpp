/*
 * Computes a file's SHA-256 by feeding it through an OpenSSL digest context in 64 KiB pieces, so
 * memory use does not grow with the file. Descriptor and context are released by their owners on
 * every return path.
 */
#include "base/FileDigest.h"

#include "base/HexText.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvalen {

namespace {

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

struct OpenFile {
    explicit OpenFile(const String& path) : fd(::open(path.toUtf8().c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    const int fd;
};

}  // namespace

std::string fileSha256(const String& path) {
    const OpenFile file(path);
    const int fd = file.fd;
    struct stat info {};
    // Examines the open descriptor rather than the path, so the check applies to the very file
    // that is read.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::string();
    }
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (context == nullptr || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::string();
    }
    std::vector<unsigned char> chunk(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A read error part way gives "" rather than the digest of the bytes read so far.
        if (got < 0) {
            return std::string();
        }
        if (got == 0) {
            break;
        }
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got)) != 1) {
            return std::string();
        }
    }
    // Sized for the largest digest OpenSSL has; SHA-256 sets length to 32, hence 64 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return std::string();
    }
    return hexString(digest, static_cast<int>(length)).toUtf8();
}

}  // namespace quorvalen
