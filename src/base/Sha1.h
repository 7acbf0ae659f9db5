#pragma once

#include <cstddef>
#include <cstdint>

struct evp_md_ctx_st;

namespace quorvalen {

/// A SHA-1 computation (FIPS 180-1, RFC 3174), fed in pieces. Once the result has been taken, more input
/// marks the context corrupted, as does input beyond 2^64 - 1 bits; a corrupted context reports failure
/// until `sha1Reset`. One thread at a time.
class Sha1Context {
public:
    Sha1Context();
    Sha1Context(const Sha1Context&) = delete;
    Sha1Context& operator=(const Sha1Context&) = delete;
    ~Sha1Context();

private:
    friend void sha1Reset(Sha1Context& context);
    friend bool sha1Input(Sha1Context& context, const void* bytes, std::size_t count);
    friend bool sha1Result(Sha1Context& context, unsigned char digest[20]);
    evp_md_ctx_st* ctx_;
    unsigned char digest_[20];
    uint64_t bytes_ = 0;
    bool computed_ = false;
    bool corrupted_ = false;
};

/// Starts the context over.
void sha1Reset(Sha1Context& context);
/// Adds count bytes; false (and the context corrupted) after the result was taken or on overflow.
bool sha1Input(Sha1Context& context, const void* bytes, std::size_t count);
/// Pads the message and writes the digest, the five state words most significant byte first. The same
/// digest again on a repeated call; false when the context is corrupted.
bool sha1Result(Sha1Context& context, unsigned char digest[20]);

}  // namespace quorvalen
