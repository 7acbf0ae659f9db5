#pragma once

#include <cstdint>

struct evp_cipher_ctx_st;

/// The AES-128 key of one direction of a call's media. `aes_set_key` prepares it for encryption, for
/// decryption or for both; the OpenSSL contexts it makes are kept and reused for every packet, so a
/// packet costs no allocation and no key set-up.
///
/// Threads: one thread at a time (a call's sender uses its encryption context, its receiver the decryption
/// one). Owned by its holder; not copyable.
class AesContext {
public:
    static constexpr int kKeyLength = 16;
    static constexpr int kBlockLength = 16;
    static constexpr int kEncrypt = 1;
    static constexpr int kDecrypt = 2;

    AesContext() = default;
    ~AesContext();
    AesContext(const AesContext&) = delete;
    AesContext& operator=(const AesContext&) = delete;

    /// Directions the context is prepared for: bit 0 encryption, bit 1 decryption.
    int Directions() const { return directions_; }

    /// Encrypts (decrypts) blockCount whole 16-byte blocks from in to out, each on its own (ECB); in and
    /// out are the same bytes or do not overlap. False, out untouched, when the context is not prepared
    /// for that direction, a pointer is null or blockCount is negative.
    bool EncryptBlocks(const uint8_t* in, uint8_t* out, int blockCount);
    bool DecryptBlocks(const uint8_t* in, uint8_t* out, int blockCount);

private:
    friend int aes_set_key(AesContext* context, const uint8_t* key, int direction);

    bool usable(int direction, const uint8_t* in, const uint8_t* out, int blockCount) const;

    evp_cipher_ctx_st* encrypt_ = nullptr;
    evp_cipher_ctx_st* decrypt_ = nullptr;
    int directions_ = 0;
};

/// Prepares the context from a 16-byte key for direction 1 (encryption), 2 (decryption) or 3 (both); the
/// directions not asked for are switched off. 1 on success; 0 (context prepared for nothing) when the key
/// or context is null or the cipher library fails.
int aes_set_key(AesContext* context, const uint8_t* key, int direction);
/// One AES-128 block encryption from input to output (16 bytes each; they may be the same). 1 when done;
/// 0, output untouched, when the context is not prepared for encryption.
int aes_encrypt(const uint8_t* input, AesContext* context, uint8_t* output);
/// One AES-128 block decryption; 0, output untouched, when the context is not prepared for decryption.
int aes_decrypt(AesContext* context, const uint8_t* input, uint8_t* output);
