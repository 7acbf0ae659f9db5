/*
 * Verifies a detached signature over a file's contents with OpenSSL. The key text is first rebuilt
 * into regular PEM and parsed, then the file is opened and its size checked, and only then does
 * verification start. The key type picks one of two paths: Ed25519 and Ed448 take the whole file
 * from memory in one call, while other keys have it hashed with SHA-256 in chunks. A failure at
 * any step gives false, and the owning objects release the key, the contexts and the descriptor on
 * each return.
 */
#include "base/SignatureCheck.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvalen {

namespace {

constexpr const char* kBegin = "-----BEGIN PUBLIC KEY-----";
constexpr const char* kEnd = "-----END PUBLIC KEY-----";

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

/// The key as PEM with lines of 64 characters, whatever its line breaks were; "" without both markers.
std::string normalisedPem(const std::string& written) {
    // Copied rather than replaced in place: GCC 12 warns wrongly (-Wrestrict) about an in-place replace.
    std::string text;
    text.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        // The two characters backslash and n become one line break, which the whitespace filter
        // below then drops; left in, they would end up in the base64 body.
        if (written[i] == '\\' && i + 1 < written.size() && written[i + 1] == 'n') {
            text += '\n';
            ++i;
        } else {
            text += written[i];
        }
    }
    const std::size_t begin = text.find(kBegin);
    const std::size_t end = text.find(kEnd);
    // Also refuses an end marker that stands before the begin marker, as there is no body between
    // them.
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        return std::string();
    }
    std::string body;
    for (std::size_t i = begin + std::char_traits<char>::length(kBegin); i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isspace(c)) {
            body += static_cast<char>(c);
        }
    }
    std::string pem = std::string(kBegin) + "\n";
    // Cuts the body into lines of 64, the last one shorter: 100 characters give lines of 64 and
    // 36.
    for (std::size_t i = 0; i < body.size(); i += 64) {
        pem += body.substr(i, 64) + "\n";
    }
    return pem + kEnd + "\n";
}

Key readKey(const String& publicKey) {
    const std::string pem = normalisedPem(publicKey.toUtf8());
    if (pem.empty()) {
        return nullptr;
    }
    // The memory BIO reads straight from pem without copying it, so pem has to outlive bio.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (bio == nullptr) {
        return nullptr;
    }
    return Key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

/// Keys that sign the message itself rather than a digest, so it cannot be fed in pieces.
bool signsWholeMessage(const EVP_PKEY* key) {
    return EVP_PKEY_is_a(key, "ED25519") || EVP_PKEY_is_a(key, "ED448");
}

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const String& path) : fd_(::open(path.toUtf8().c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    /// The size of a regular file; -1 otherwise.
    std::int64_t size() const {
        // Asks about the open descriptor rather than the path, so the answer concerns the very
        // file that is read later, even if the path is replaced meanwhile.
        struct stat info {};
        if (fd_ < 0 || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            return -1;
        }
        return info.st_size;
    }
    /// Reads up to count bytes; 0 at the end, -1 on an error.
    ssize_t read(unsigned char* buffer, std::size_t count) {
        // A read interrupted by a signal before any data arrived is simply repeated; other errors
        // go to the caller.
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, count);
            if (got >= 0 || errno != EINTR) {
                return got;
            }
        }
    }

private:
    int fd_;
};

}  // namespace

bool verifyFileSignature(const String& path, const std::string& signature, const String& publicKey) {
    const Key key = readKey(publicKey);
    if (key == nullptr || signature.empty()) {
        return false;
    }
    ReadOnlyFile file(path);
    const std::int64_t size = file.size();
    if (size < 0 || size > kMaxSignedFileSize) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    const bool whole = signsWholeMessage(key.get());
    // OpenSSL wants no digest named for keys that sign the message itself.
    if (context == nullptr || EVP_DigestVerifyInit(context.get(), nullptr, whole ? nullptr : EVP_sha256(),
                                                   nullptr, key.get()) != 1) {
        return false;
    }
    const auto* signatureBytes = reinterpret_cast<const unsigned char*>(signature.data());
    if (whole) {
        std::vector<unsigned char> message(static_cast<std::size_t>(size));
        std::size_t have = 0;
        // One read may return less than was asked for, so reading goes on until the size found
        // above is filled.
        while (have < message.size()) {
            const ssize_t got = file.read(message.data() + have, message.size() - have);
            if (got <= 0) {
                return false;  // the file shrank or could not be read
            }
            have += static_cast<std::size_t>(got);
        }
        return EVP_DigestVerify(context.get(), signatureBytes, signature.size(), message.data(),
                                message.size()) == 1;
    }
    std::vector<unsigned char> chunk(64 * 1024);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t got = file.read(chunk.data(), chunk.size());
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        total += got;
        // Counted again while reading, because the file may have grown since its size was taken.
        if (total > kMaxSignedFileSize ||
            EVP_DigestVerifyUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got)) != 1) {
            return false;
        }
    }
    return EVP_DigestVerifyFinal(context.get(), signatureBytes, signature.size()) == 1;
}

}  // namespace quorvalen
