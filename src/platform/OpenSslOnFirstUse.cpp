// The OpenSSL functions the program calls, defined in the program itself so that it does not link libssl
// and libcrypto: each loads the libraries on its first call and hands over to the real function. Loading
// the two with the program costs about 1.7 MB of resident memory (libcrypto's symbol and relocation tables
// alone are 1.2 MB) and a start that signs in to nothing calls none of them. Only the `quorvalen` program
// is built with this file; the engines, tools and tests link OpenSSL as usual. The definitions are hidden,
// so they serve the program's own code only and never stand in for OpenSSL towards another library.
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace {

/// The library's name with its ABI version, as the run-time package installs it; libcrypto comes with it.
constexpr const char* kLibraryName = "libssl.so.3";

// Opens the shared library on the first call and returns the same handle from then on, or null
// when it could not be loaded. A failed load counts as done and is not tried again. The handle is
// not closed: the function pointers that the definitions below keep point into the library, so it
// has to stay mapped while the process runs.
void* library() {
    // One flag serves all the definitions below, since this function is not a template. Threads
    // that make their first calls at the same moment, even to different functions, wait here until
    // the one load has finished.
    static std::once_flag once;
    // Static, so the lambda below can assign it without a capture. It is written only inside
    // call_once, which orders that write before the return in each thread, so reading it
    // afterwards needs no lock.
    static void* handle = nullptr;
    // RTLD_NOW binds the library's undefined symbols during the load, so one that cannot be bound
    // fails here and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the
    // lookup of libraries loaded afterwards; the functions are reached through the handle alone.
    std::call_once(once, [] { handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL); });
    return handle;
}

/// The real function, or the end of the process: a program without its TLS library could not have started
/// before either, and none of the callers can go on without the function.
template <typename Function>
Function resolve(const char* name) {
    // Reached once for each function that is used, because the caller keeps the result in a
    // static. The first of them pays for loading the library; later ones pay for a symbol lookup
    // only.
    void* handle = library();
    // A null handle must not reach dlsym: with glibc it equals RTLD_DEFAULT and would start a
    // search of the global scope instead of failing. With a real handle, dlsym also searches the
    // libraries that this one depends on, which is how a libcrypto function such as EVP_sha256 is
    // found through the handle of libssl.
    void* function = handle != nullptr ? dlsym(handle, name) : nullptr;
    // One test covers both failures, a library that did not load and a library without this
    // function.
    if (function == nullptr) {
        std::fprintf(stderr, "Quorvalen: cannot load %s from %s: %s\n", name, kLibraryName, dlerror());
        // Does not return, so a caller of `resolve` gets a usable pointer or nothing at all. Exit
        // handlers and static destructors are not run; the message is already out because stderr
        // is unbuffered.
        std::abort();
    }
    // POSIX lets the result of dlsym be converted to a function pointer. The name alone was looked
    // up, so nothing compares the type with the library at run time: it comes from the OpenSSL
    // headers, which therefore have to match the ABI version in `kLibraryName`.
    return reinterpret_cast<Function>(function);
}

}  // namespace

// Both lists are passed in their own parentheses, which keep their commas from splitting the
// macro's arguments. ERR_clear_error, for example, becomes a function whose static `real` is
// resolve<void (*)(void)>("ERR_clear_error") and whose body returns real (), which C++ allows for
// void. The static is initialised once, even with several threads. A newly called OpenSSL function
// needs a line below, or the program does not link. Where the headers define a macro, the line is
// for the function behind it: SSL_set_tlsext_host_name, for one, expands to SSL_ctrl.
#define QUORVALEN_ON_FIRST_USE(result, name, parameters, arguments)           \
    extern "C" __attribute__((visibility("hidden"))) result name parameters { \
        static const auto real = resolve<decltype(&name)>(#name);             \
        return real arguments;                                                \
    }

// libcrypto
QUORVALEN_ON_FIRST_USE(int, BIO_free, (BIO * a), (a))
QUORVALEN_ON_FIRST_USE(BIO*, BIO_new_mem_buf, (const void* buf, int len), (buf, len))
QUORVALEN_ON_FIRST_USE(void, ERR_clear_error, (void), ())
QUORVALEN_ON_FIRST_USE(int, EVP_CIPHER_CTX_ctrl, (EVP_CIPHER_CTX * ctx, int type, int arg, void* ptr),
                       (ctx, type, arg, ptr))
QUORVALEN_ON_FIRST_USE(void, EVP_CIPHER_CTX_free, (EVP_CIPHER_CTX * c), (c))
QUORVALEN_ON_FIRST_USE(EVP_CIPHER_CTX*, EVP_CIPHER_CTX_new, (void), ())
QUORVALEN_ON_FIRST_USE(int, EVP_CIPHER_CTX_set_padding, (EVP_CIPHER_CTX * c, int pad), (c, pad))
QUORVALEN_ON_FIRST_USE(int, EVP_CipherInit_ex,
                       (EVP_CIPHER_CTX * ctx, const EVP_CIPHER* cipher, ENGINE* impl, const unsigned char* key,
                        const unsigned char* iv, int enc),
                       (ctx, cipher, impl, key, iv, enc))
QUORVALEN_ON_FIRST_USE(int, EVP_DecryptFinal_ex, (EVP_CIPHER_CTX * ctx, unsigned char* outm, int* outl),
                       (ctx, outm, outl))
QUORVALEN_ON_FIRST_USE(int, EVP_DecryptInit_ex,
                       (EVP_CIPHER_CTX * ctx, const EVP_CIPHER* cipher, ENGINE* impl,
                        const unsigned char* key, const unsigned char* iv),
                       (ctx, cipher, impl, key, iv))
QUORVALEN_ON_FIRST_USE(int, EVP_DecryptUpdate,
                       (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl, const unsigned char* in,
                        int inl),
                       (ctx, out, outl, in, inl))
QUORVALEN_ON_FIRST_USE(int, EVP_EncryptFinal_ex, (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl),
                       (ctx, out, outl))
QUORVALEN_ON_FIRST_USE(int, EVP_EncryptInit_ex,
                       (EVP_CIPHER_CTX * ctx, const EVP_CIPHER* cipher, ENGINE* impl,
                        const unsigned char* key, const unsigned char* iv),
                       (ctx, cipher, impl, key, iv))
QUORVALEN_ON_FIRST_USE(int, EVP_EncryptUpdate,
                       (EVP_CIPHER_CTX * ctx, unsigned char* out, int* outl, const unsigned char* in,
                        int inl),
                       (ctx, out, outl, in, inl))
QUORVALEN_ON_FIRST_USE(int, EVP_DigestFinal_ex, (EVP_MD_CTX * ctx, unsigned char* md, unsigned int* s),
                       (ctx, md, s))
QUORVALEN_ON_FIRST_USE(int, EVP_DigestInit_ex, (EVP_MD_CTX * ctx, const EVP_MD* type, ENGINE* impl),
                       (ctx, type, impl))
QUORVALEN_ON_FIRST_USE(int, EVP_DigestUpdate, (EVP_MD_CTX * ctx, const void* d, size_t cnt), (ctx, d, cnt))
QUORVALEN_ON_FIRST_USE(int, EVP_DigestVerify,
                       (EVP_MD_CTX * ctx, const unsigned char* sigret, size_t siglen,
                        const unsigned char* tbs, size_t tbslen),
                       (ctx, sigret, siglen, tbs, tbslen))
QUORVALEN_ON_FIRST_USE(int, EVP_DigestVerifyFinal,
                       (EVP_MD_CTX * ctx, const unsigned char* sig, size_t siglen), (ctx, sig, siglen))
QUORVALEN_ON_FIRST_USE(int, EVP_DigestVerifyInit,
                       (EVP_MD_CTX * ctx, EVP_PKEY_CTX** pctx, const EVP_MD* type, ENGINE* e, EVP_PKEY* pkey),
                       (ctx, pctx, type, e, pkey))
QUORVALEN_ON_FIRST_USE(int, EVP_DigestVerifyUpdate, (EVP_MD_CTX * ctx, const void* data, size_t dsize),
                       (ctx, data, dsize))
QUORVALEN_ON_FIRST_USE(void, EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx))
QUORVALEN_ON_FIRST_USE(EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
QUORVALEN_ON_FIRST_USE(int, EVP_PKEY_CTX_add1_hkdf_info,
                       (EVP_PKEY_CTX * ctx, const unsigned char* info, int infolen), (ctx, info, infolen))
QUORVALEN_ON_FIRST_USE(void, EVP_PKEY_CTX_free, (EVP_PKEY_CTX * ctx), (ctx))
QUORVALEN_ON_FIRST_USE(EVP_PKEY_CTX*, EVP_PKEY_CTX_new_id, (int id, ENGINE* e), (id, e))
QUORVALEN_ON_FIRST_USE(int, EVP_PKEY_CTX_set1_hkdf_key,
                       (EVP_PKEY_CTX * ctx, const unsigned char* key, int keylen), (ctx, key, keylen))
QUORVALEN_ON_FIRST_USE(int, EVP_PKEY_CTX_set1_hkdf_salt,
                       (EVP_PKEY_CTX * ctx, const unsigned char* salt, int saltlen), (ctx, salt, saltlen))
QUORVALEN_ON_FIRST_USE(int, EVP_PKEY_CTX_set_hkdf_md, (EVP_PKEY_CTX * ctx, const EVP_MD* md), (ctx, md))
QUORVALEN_ON_FIRST_USE(int, EVP_PKEY_derive, (EVP_PKEY_CTX * ctx, unsigned char* key, size_t* keylen),
                       (ctx, key, keylen))
QUORVALEN_ON_FIRST_USE(int, EVP_PKEY_derive_init, (EVP_PKEY_CTX * ctx), (ctx))
QUORVALEN_ON_FIRST_USE(void, EVP_PKEY_free, (EVP_PKEY * pkey), (pkey))
QUORVALEN_ON_FIRST_USE(int, EVP_PKEY_is_a, (const EVP_PKEY* pkey, const char* name), (pkey, name))
QUORVALEN_ON_FIRST_USE(const EVP_CIPHER*, EVP_aes_128_ecb, (void), ())
QUORVALEN_ON_FIRST_USE(const EVP_CIPHER*, EVP_aes_256_gcm, (void), ())
QUORVALEN_ON_FIRST_USE(const EVP_MD*, EVP_md5, (void), ())
QUORVALEN_ON_FIRST_USE(const EVP_MD*, EVP_sha1, (void), ())
QUORVALEN_ON_FIRST_USE(const EVP_MD*, EVP_sha256, (void), ())
QUORVALEN_ON_FIRST_USE(void, OPENSSL_cleanse, (void* ptr, size_t len), (ptr, len))
QUORVALEN_ON_FIRST_USE(EVP_PKEY*, PEM_read_bio_PUBKEY, (BIO * bp, EVP_PKEY** x, pem_password_cb* cb, void* u),
                       (bp, x, cb, u))
QUORVALEN_ON_FIRST_USE(X509*, X509_STORE_CTX_get0_cert, (const X509_STORE_CTX* ctx), (ctx))
QUORVALEN_ON_FIRST_USE(int, X509_STORE_CTX_get_error, (const X509_STORE_CTX* ctx), (ctx))
QUORVALEN_ON_FIRST_USE(void*, X509_STORE_CTX_get_ex_data, (const X509_STORE_CTX* ctx, int idx), (ctx, idx))
QUORVALEN_ON_FIRST_USE(int, X509_VERIFY_PARAM_set1_ip_asc, (X509_VERIFY_PARAM * param, const char* ipasc),
                       (param, ipasc))
QUORVALEN_ON_FIRST_USE(int, X509_digest,
                       (const X509* data, const EVP_MD* type, unsigned char* md, unsigned int* len),
                       (data, type, md, len))
QUORVALEN_ON_FIRST_USE(const char*, X509_verify_cert_error_string, (long n), (n))

// libssl
QUORVALEN_ON_FIRST_USE(long, SSL_CTX_ctrl, (SSL_CTX * ctx, int cmd, long larg, void* parg),
                       (ctx, cmd, larg, parg))
QUORVALEN_ON_FIRST_USE(void, SSL_CTX_free, (SSL_CTX * ctx), (ctx))
QUORVALEN_ON_FIRST_USE(SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* meth), (meth))
QUORVALEN_ON_FIRST_USE(int, SSL_CTX_set_default_verify_paths, (SSL_CTX * ctx), (ctx))
QUORVALEN_ON_FIRST_USE(void, SSL_CTX_set_verify, (SSL_CTX * ctx, int mode, SSL_verify_cb callback),
                       (ctx, mode, callback))
QUORVALEN_ON_FIRST_USE(int, SSL_connect, (SSL * ssl), (ssl))
QUORVALEN_ON_FIRST_USE(long, SSL_ctrl, (SSL * ssl, int cmd, long larg, void* parg), (ssl, cmd, larg, parg))
QUORVALEN_ON_FIRST_USE(void, SSL_free, (SSL * ssl), (ssl))
QUORVALEN_ON_FIRST_USE(X509_VERIFY_PARAM*, SSL_get0_param, (SSL * ssl), (ssl))
QUORVALEN_ON_FIRST_USE(int, SSL_get_error, (const SSL* s, int ret_code), (s, ret_code))
QUORVALEN_ON_FIRST_USE(void*, SSL_get_ex_data, (const SSL* ssl, int idx), (ssl, idx))
QUORVALEN_ON_FIRST_USE(int, SSL_get_ex_data_X509_STORE_CTX_idx, (void), ())
QUORVALEN_ON_FIRST_USE(SSL*, SSL_new, (SSL_CTX * ctx), (ctx))
QUORVALEN_ON_FIRST_USE(int, SSL_read, (SSL * ssl, void* buf, int num), (ssl, buf, num))
QUORVALEN_ON_FIRST_USE(int, SSL_set1_host, (SSL * s, const char* hostname), (s, hostname))
QUORVALEN_ON_FIRST_USE(int, SSL_set_ex_data, (SSL * ssl, int idx, void* data), (ssl, idx, data))
QUORVALEN_ON_FIRST_USE(int, SSL_set_fd, (SSL * s, int fd), (s, fd))
QUORVALEN_ON_FIRST_USE(int, SSL_shutdown, (SSL * s), (s))
QUORVALEN_ON_FIRST_USE(int, SSL_write, (SSL * ssl, const void* buf, int num), (ssl, buf, num))
QUORVALEN_ON_FIRST_USE(const SSL_METHOD*, TLS_client_method, (void), ())
