/*
 * Turns a text into a sealed base64 value and back again. protectString and unprotectString follow
 * the same chain: find the salt, check the key folder, load the file key, derive a working key
 * from file key and salt, then seal or unseal with the working key. The file key encrypts nothing
 * itself, so both the salt and the key file must be the same again when a value is opened. Threads
 * share just the list of machine id files, held under a mutex; processes share the key file, where
 * exclusive creation decides which new key stays.
 */
#include "ProtectedString.h"

#include "base/Base64.h"

#include "base/Random.h"
#include "platform/XdgFolders.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvalen {

namespace {

// Sealed under a key salted with the machine's id; under the key file alone on a machine without one.
constexpr unsigned char kVersionMachine = 1;
// The version is the first byte of the blob and decides at opening whether a salt is looked up, so
// renumbering these would make stored values unreadable.
constexpr unsigned char kVersionKeyOnly = 2;
constexpr std::size_t kKeySize = 32;
// The sizes fix the blob's layout: version at offset 0, nonce at 1, ciphertext at 13, tag in the
// last 16 bytes. A text of 5 units is 10 plain bytes and so a blob of 39.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Goes into the key derivation, without its final zero; changing the wording changes the derived
// key and locks out existing values.
constexpr char kInfo[] = "Quorvalen protected string";

using Key = std::array<unsigned char, kKeySize>;

/// Wipes a key when it goes out of scope.
struct SecretKey {
    Key bytes{};
    // A plain memset on an object about to die may be optimised away; OPENSSL_cleanse is not.
    ~SecretKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Empty when there is no configuration folder, which both callers treat as failure.
std::string keyFolder() {
    const String config = xdgConfigHome();
    return config.isEmpty() ? std::string() : (config + "/Halvermoss/Quorvalen").toUtf8();
}

std::mutex machineIdFilesMutex;
// Empty means the two standard files, not "no files".
std::vector<std::string> machineIdFiles;

// Returns a copy, so the lock is not held while the files are read.
std::vector<std::string> currentMachineIdFiles() {
    std::lock_guard<std::mutex> hold(machineIdFilesMutex);
    if (machineIdFiles.empty()) {
        return {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    }
    return machineIdFiles;
}

/// The machine's id, the salt that ties protected values to this machine; false when it has none.
bool machineSalt(std::string& salt) {
    for (const std::string& path : currentMachineIdFiles()) {
        std::ifstream in(path);
        std::string line;
        if (std::getline(in, line)) {
            // For a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
            // line is erased and the next file gets its turn.
            line.erase(line.find_last_not_of(" \t\r\n") + 1);
            if (!line.empty()) {
                salt = line;
                return true;
            }
        }
    }
    // The salt is left as it was, empty in both callers, and deriveKey relies on that.
    return false;
}

// Only Missing lets protectString make a key; Refused stops it, so a file that fails the checks is
// not replaced.
enum class KeyFile { Loaded, Missing, Refused };

KeyFile loadKey(const std::string& path, Key& key) {
    // With O_NOFOLLOW a symbolic link fails with an error other than ENOENT, and so counts as
    // Refused rather than Missing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? KeyFile::Missing : KeyFile::Refused;
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the file read. Mode 0600
    // passes; 0640 leaves 040 under the mask and is refused.
    bool usable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                  (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(kKeySize);
    if (usable) {
        usable = ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    }
    ::close(fd);
    return usable ? KeyFile::Loaded : KeyFile::Refused;
}

/// The key folder must be this user's and closed to others' writes, or the key file could be swapped.
bool keyFolderUsable(const std::string& folder) {
    struct stat info {};
    // lstat does not follow a link standing in the folder's place, so such a link is refused. Only
    // write bits matter here: 0755 passes, 0775 does not.
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 022) == 0;
}

/// Stores a new key; false with errno EEXIST when another process made one first.
bool storeKey(const std::string& path, const Key& key) {
    // O_EXCL joins the existence check and the creation in one step, so when two processes race,
    // just one of them creates the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // fsync comes before success is reported, so that no value is handed out whose key might still
    // be lost in a crash.
    const bool written =
        ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        // The caller retries on EEXIST alone; a fixed code keeps a failed write from being
        // mistaken for a lost race.
        errno = EIO;
    }
    return written;
}

// HKDF-SHA256: the same file key and salt give the same result, which is how unprotectString gets
// the sealing key back. An empty salt is left unset. A failed step ends the chain, and out must
// then not be used.
bool deriveKey(const Key& fileKey, const std::string& salt, Key& out) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    std::size_t length = out.size();
    const bool ok =
        context != nullptr && EVP_PKEY_derive_init(context) > 0 &&
        EVP_PKEY_CTX_set_hkdf_md(context, EVP_sha256()) > 0 &&
        EVP_PKEY_CTX_set1_hkdf_key(context, fileKey.data(), static_cast<int>(fileKey.size())) > 0 &&
        (salt.empty() ||
         EVP_PKEY_CTX_set1_hkdf_salt(context, reinterpret_cast<const unsigned char*>(salt.data()),
                                     static_cast<int>(salt.size())) > 0) &&
        EVP_PKEY_CTX_add1_hkdf_info(context, reinterpret_cast<const unsigned char*>(kInfo),
                                    static_cast<int>(sizeof kInfo - 1)) > 0 &&
        EVP_PKEY_derive(context, out.data(), &length) > 0 && length == out.size();
    EVP_PKEY_CTX_free(context);
    return ok;
}

/// AES-256-GCM over the plain bytes; the version byte is authenticated too.
bool seal(const Key& key, unsigned char version, const std::string& plain, std::string& blob) {
    unsigned char nonce[kNonceSize];
    // GCM must not see a nonce twice under one key, so each call draws a new one; the same text
    // protected twice gives different values.
    randomBytes(nonce, sizeof nonce);
    std::string out(1 + kNonceSize + plain.size() + kTagSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    bytes[0] = version;
    std::memcpy(bytes + 1, nonce, kNonceSize);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int length = 0;
    int finalLength = 0;
    // The order matters: cipher, nonce length, key and nonce, then the version byte as additional
    // data (null output), then the text. The tag exists only after the final step.
    const bool ok = context != nullptr &&
                    EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) > 0 &&
                    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) > 0 &&
                    EVP_EncryptInit_ex(context, nullptr, nullptr, key.data(), nonce) > 0 &&
                    EVP_EncryptUpdate(context, nullptr, &length, bytes, 1) > 0 &&
                    EVP_EncryptUpdate(context, bytes + 1 + kNonceSize, &length,
                                      reinterpret_cast<const unsigned char*>(plain.data()),
                                      static_cast<int>(plain.size())) > 0 &&
                    EVP_EncryptFinal_ex(context, bytes + 1 + kNonceSize + length, &finalLength) > 0 &&
                    static_cast<std::size_t>(length + finalLength) == plain.size() &&
                    EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kTagSize,
                                        bytes + 1 + kNonceSize + plain.size()) > 0;
    EVP_CIPHER_CTX_free(context);
    if (ok) {
        blob = std::move(out);
    }
    return ok;
}

bool unseal(const Key& key, const std::string& blob, std::string& plain) {
    // 29 bytes is the blob of an empty text. Anything shorter would make the subtraction below
    // wrap around to a huge length.
    if (blob.size() < 1 + kNonceSize + kTagSize) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
    const std::size_t cipherLength = blob.size() - 1 - kNonceSize - kTagSize;
    std::string out(cipherLength, '\0');
    unsigned char tag[kTagSize];
    std::memcpy(tag, bytes + 1 + kNonceSize + cipherLength, kTagSize);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int length = 0;
    int finalLength = 0;
    // The tag has to be set before the final step, which compares it. Until that succeeds the
    // decrypted bytes are unverified, so plain is assigned only afterwards.
    const bool ok =
        context != nullptr && EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) > 0 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) > 0 &&
        EVP_DecryptInit_ex(context, nullptr, nullptr, key.data(), bytes + 1) > 0 &&
        EVP_DecryptUpdate(context, nullptr, &length, bytes, 1) > 0 &&
        EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &length,
                          bytes + 1 + kNonceSize, static_cast<int>(cipherLength)) > 0 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) > 0 &&
        EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + length, &finalLength) > 0;
    EVP_CIPHER_CTX_free(context);
    if (ok) {
        plain = std::move(out);
    }
    return ok;
}

std::string base64Of(const std::string& bytes) {
    // Four characters for each started group of three bytes, plus one spare: 39 bytes reserve 53,
    // and the encoder's length trims that to 52.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), text.data(),
                                    static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string bytesOfBase64(const std::string& text) {
    // An upper bound, with 3 extra bytes for an incomplete last group: 52 characters reserve 42
    // bytes, trimmed to the decoded 39.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int length = base64Decode(static_cast<int>(text.size()), text.data(),
                                    reinterpret_cast<unsigned char*>(out.data()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace

bool protectString(const String& text, String& out) {
    std::string salt;
    const unsigned char version = machineSalt(salt) ? kVersionMachine : kVersionKeyOnly;
    const std::string folder = keyFolder();
    // Checked even after ensureFolder succeeds, since a folder that was already there may have
    // another owner or looser permissions.
    if (folder.empty() || ensureFolder(String::fromUtf8(folder), 0700) != 0 || !keyFolderUsable(folder)) {
        return false;
    }
    const std::string keyPath = folder + "/protect.key";
    std::string plain;
    // Reserving the full size avoids reallocations, which would leave copies of the text in freed
    // memory that the wipe below cannot reach.
    plain.reserve(text.units().size() * 2);
    for (char16_t unit : text.units()) {
        // Low byte first whatever the processor: U+20AC becomes AC 20.
        plain += static_cast<char>(unit & 0xFF);
        plain += static_cast<char>(unit >> 8);
    }
    // Two tries: a first run of two processes at once may both find no key; the loser uses the winner's.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Declared inside the loop, so a losing key is wiped before the next try loads the
        // winner's.
        SecretKey fileKey;
        const KeyFile state = loadKey(keyPath, fileKey.bytes);
        if (state == KeyFile::Refused) {
            break;
        }
        if (state == KeyFile::Missing) {
            randomBytes(fileKey.bytes.data(), fileKey.bytes.size());
        }
        SecretKey key;
        std::string blob;
        if (!deriveKey(fileKey.bytes, salt, key.bytes) || !seal(key.bytes, version, plain, blob)) {
            break;
        }
        // A new key is kept only once it has sealed the value, so a failure leaves no key behind.
        if (state == KeyFile::Missing && !storeKey(keyPath, fileKey.bytes)) {
            if (errno == EEXIST) {
                // The blob sealed under the losing key is dropped, because that key was never
                // stored and nothing could open it.
                continue;
            }
            break;
        }
        OPENSSL_cleanse(plain.data(), plain.size());
        out = String(base64Of(blob).c_str());
        return true;
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    return false;
}

bool unprotectString(const String& value, String& out) {
    const std::string blob = bytesOfBase64(value.bytes());
    // An empty blob becomes version 0, which the check below turns away.
    const int version = blob.empty() ? 0 : static_cast<unsigned char>(blob[0]);
    // Stays empty for a version 2 value even where an id exists now, matching how it was sealed.
    std::string salt;
    // A value tied to the machine needs its id; one sealed without an id needs none.
    if ((version != kVersionMachine && version != kVersionKeyOnly) ||
        (version == kVersionMachine && !machineSalt(salt))) {
        return false;
    }
    const std::string folder = keyFolder();
    if (folder.empty() || !keyFolderUsable(folder)) {
        return false;
    }
    SecretKey fileKey;
    SecretKey key;
    std::string plain;
    if (loadKey(folder + "/protect.key", fileKey.bytes) != KeyFile::Loaded ||
        !deriveKey(fileKey.bytes, salt, key.bytes) || !unseal(key.bytes, blob, plain)) {
        return false;
    }
    std::u16string units(plain.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The unsigned casts stop sign extension: AC 20 gives 0x20AC, while a signed AC would set
        // the whole high byte.
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(plain[2 * i]) |
                                         static_cast<unsigned char>(plain[2 * i + 1]) << 8);
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    out = String(std::move(units));
    return true;
}

// Affects later lookups; a call that has already copied the list finishes with the old one.
void setMachineIdFiles(std::vector<std::string> paths) {
    std::lock_guard<std::mutex> hold(machineIdFilesMutex);
    machineIdFiles = std::move(paths);
}

}  // namespace quorvalen
