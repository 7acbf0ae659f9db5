#pragma once

#include <string>

namespace testsupport {

/// A key pair made at test time with the openssl command (EC P-256), standing in for the key the maker
/// signs its installers with.
class SigningKey {
public:
    /// Makes the pair as files in the folder; check `ok()`.
    explicit SigningKey(const std::string& folder);
    bool ok() const { return !publicPem_.empty(); }
    /// The public half as PEM text.
    const std::string& publicPem() const { return publicPem_; }
    /// Writes the detached signature of the file (SHA-256, `openssl dgst -sign`) to `out`.
    bool sign(const std::string& file, const std::string& out) const;

private:
    std::string privatePath_;
    std::string publicPem_;
};

}  // namespace testsupport
