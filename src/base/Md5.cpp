#include "Md5.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace quorvalen {

namespace {

// MD5 is part of the authentication and avatar protocols; OpenSSL cannot run without its digests, so a
// failure here is an out-of-memory condition, which ends the program like every other allocation.
void check(int ok) {
    if (ok != 1) {
        std::abort();
    }
}

}  // namespace

Md5Context::Md5Context() : ctx_(EVP_MD_CTX_new()) {
    check(ctx_ != nullptr);
    check(EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr));
}

Md5Context::~Md5Context() {
    EVP_MD_CTX_free(ctx_);
}

void md5Update(Md5Context& context, const void* bytes, std::size_t count) {
    if (count > 0) {
        check(EVP_DigestUpdate(context.ctx_, bytes, count));
    }
}

void md5Final(Md5Context& context, unsigned char digest[16]) {
    check(EVP_DigestFinal_ex(context.ctx_, digest, nullptr));
    check(EVP_DigestInit_ex(context.ctx_, EVP_md5(), nullptr));
}

}  // namespace quorvalen
