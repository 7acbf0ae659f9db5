#pragma once

#include "base/String.h"

#include <cstdint>
#include <string>

namespace quorvalen {

/// The largest file `verifyFileSignature` reads.
inline constexpr std::int64_t kMaxSignedFileSize = 512LL * 1024 * 1024;

/// Checks a detached signature of a file against a public key (OpenSSL EVP).
///
/// The key is a PEM public key ("-----BEGIN PUBLIC KEY-----", SubjectPublicKeyInfo); its lines may also be
/// joined into one, or separated by the two characters "\n", as a one-line setting holds it. RSA keys
/// (PKCS #1 v1.5) and EC keys (ECDSA, DER-encoded) sign the SHA-256 digest of the file, as
/// `openssl dgst -sha256 -sign` does; Ed25519 and Ed448 keys sign the file itself, as
/// `openssl pkeyutl -sign -rawin` does. The signature is the raw bytes those commands write.
///
/// True only when the signature matches; false when the key cannot be read, the file cannot be read or is
/// larger than `kMaxSignedFileSize`, or the signature does not match. Any thread.
bool verifyFileSignature(const String& path, const std::string& signature, const String& publicKey);

}  // namespace quorvalen
