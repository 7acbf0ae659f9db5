/*
 * Hashes data in pieces through an OpenSSL digest context; two flags decide which calls may still
 * reach OpenSSL, so the digest is finalised once and then kept for repeated requests.
 */
#include "Sha1.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

namespace quorvalen {

namespace {

// As for MD5: OpenSSL's digests only fail when memory runs out.
void check(int ok) {
    if (ok != 1) {
        std::abort();
    }
}

// The message length is counted in bits in 64 bits.
constexpr uint64_t kMaxBytes = UINT64_MAX / 8;

}  // namespace

Sha1Context::Sha1Context() : ctx_(EVP_MD_CTX_new()) {
    check(ctx_ != nullptr);
    sha1Reset(*this);
}

Sha1Context::~Sha1Context() {
    EVP_MD_CTX_free(ctx_);
}

void sha1Reset(Sha1Context& context) {
    check(EVP_DigestInit_ex(context.ctx_, EVP_sha1(), nullptr));
    context.bytes_ = 0;
    context.computed_ = false;
    context.corrupted_ = false;
}

bool sha1Input(Sha1Context& context, const void* bytes, std::size_t count) {
    // An empty piece changes nothing, so it does not corrupt the context even after the result was
    // taken.
    if (count == 0) {
        return !context.corrupted_;
    }
    // Subtracting from the limit cannot wrap, as bytes_ + count could: bytes_ stays at or below
    // kMaxBytes because refused input is not counted.
    if (context.computed_ || context.corrupted_ || count > kMaxBytes - context.bytes_) {
        context.corrupted_ = true;
        return false;
    }
    check(EVP_DigestUpdate(context.ctx_, bytes, count));
    context.bytes_ += count;
    return true;
}

bool sha1Result(Sha1Context& context, unsigned char digest[20]) {
    if (context.corrupted_) {
        return false;
    }
    if (!context.computed_) {
        check(EVP_DigestFinal_ex(context.ctx_, context.digest_, nullptr));
        context.computed_ = true;
    }
    std::memcpy(digest, context.digest_, sizeof context.digest_);
    return true;
}

}  // namespace quorvalen
