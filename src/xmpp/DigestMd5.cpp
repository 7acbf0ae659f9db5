/*
 * Computes both proofs of a DIGEST-MD5 login, the client's and the server's, through one shared
 * calculation. Some steps hash raw digest bytes and others their hex text; swapping the two gives
 * a value the other side does not accept.
 */
#include "DigestMd5.h"

#include "base/HexText.h"
#include "base/Md5.h"

namespace quorvalen {

namespace {

// Returns 16 raw bytes, not text. The length is passed along because a digest may contain zero
// bytes.
std::string md5Bytes(const std::string& data) {
    Md5Context context;
    md5Update(context, data.data(), data.size());
    unsigned char digest[16];
    md5Final(context, digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string hex(const std::string& bytes) {
    return hexString(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()))
        .bytes();
}

// The response and rspauth differ only in what stands before the digest-uri in A2.
std::string responseValue(const std::string& a2Prefix, const std::string& nonce, const std::string& userName,
                          const std::string& realm, const std::string& password, const std::string& cnonce,
                          const std::string& qop, const std::string& digestUri, const std::string& nc) {
    // The inner digest enters A1 as its 16 raw bytes; only the digest of the whole A1 is turned
    // into hex.
    std::string a1 = md5Bytes(userName + ":" + realm + ":" + password) + ":" + nonce + ":" + cnonce;
    // With "AUTHENTICATE" and "xmpp/example.org" this is "AUTHENTICATE:xmpp/example.org".
    std::string a2 = a2Prefix + ":" + digestUri;
    // The nonce, nc, cnonce and qop must be the very text exchanged with the server, which hashes
    // its own copies.
    return hex(md5Bytes(hex(md5Bytes(a1)) + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" +
                        hex(md5Bytes(a2))));
}

}  // namespace

std::string digestMd5Response(const std::string& nonce, const std::string& userName, const std::string& realm,
                              const std::string& password, const std::string& cnonce, const std::string& qop,
                              const std::string& digestUri, const std::string& nc) {
    return responseValue("AUTHENTICATE", nonce, userName, realm, password, cnonce, qop, digestUri, nc);
}

// Takes the same values as the response it belongs to; a different nc or cnonce gives another
// result.
std::string digestMd5ResponseAuth(const std::string& nonce, const std::string& userName,
                                  const std::string& realm, const std::string& password,
                                  const std::string& cnonce, const std::string& qop,
                                  const std::string& digestUri, const std::string& nc) {
    return responseValue("", nonce, userName, realm, password, cnonce, qop, digestUri, nc);
}

}  // namespace quorvalen
