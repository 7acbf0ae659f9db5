#pragma once

#include <cstddef>

struct evp_md_ctx_st;

namespace quorvalen {

/// An MD5 computation (RFC 1321), fed in pieces. Starts from the standard initial values; after
/// `md5Final` it starts over. One thread at a time.
class Md5Context {
public:
    Md5Context();
    Md5Context(const Md5Context&) = delete;
    Md5Context& operator=(const Md5Context&) = delete;
    ~Md5Context();

private:
    friend void md5Update(Md5Context& context, const void* bytes, std::size_t count);
    friend void md5Final(Md5Context& context, unsigned char digest[16]);
    evp_md_ctx_st* ctx_;
};

/// Adds count bytes to the computation.
void md5Update(Md5Context& context, const void* bytes, std::size_t count);
/// Writes the 16-byte digest of everything added and resets the context.
void md5Final(Md5Context& context, unsigned char digest[16]);

}  // namespace quorvalen
