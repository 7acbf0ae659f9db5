#pragma once

#include <string>

namespace quorvalen {

// The values of SASL DIGEST-MD5 (RFC 2831) with qop "auth" and no authorization id. Every argument is the
// bytes that enter the hash: UTF-8 for the user name, realm and password the client supplies, the bytes as
// received for what the server's challenge supplied. Any thread.

/// The "response" directive the client sends: 32 lower-case hex digits.
std::string digestMd5Response(const std::string& nonce, const std::string& userName, const std::string& realm,
                              const std::string& password, const std::string& cnonce, const std::string& qop,
                              const std::string& digestUri, const std::string& nc);
/// The "rspauth" value by which the server proves that it knows the password too: 32 lower-case hex digits.
std::string digestMd5ResponseAuth(const std::string& nonce, const std::string& userName,
                                  const std::string& realm, const std::string& password,
                                  const std::string& cnonce, const std::string& qop,
                                  const std::string& digestUri, const std::string& nc);

}  // namespace quorvalen
