/*
 * Runs whole AES-128 blocks through OpenSSL, with a separate cipher context for each direction. A
 * successful aes_set_key has to come first: it keys the contexts and then sets the direction bits
 * that usable tests. The block methods go through usable before updateBlocks, and the single-block
 * functions take the same path with a count of 1.
 */
#include "AesContext.h"

#include <openssl/evp.h>

#include <climits>

namespace {

// Takes over the context passed in, making one if it is null. On failure that context is freed and
// null comes back, so the caller must overwrite its pointer with the result.
evp_cipher_ctx_st* prepared(evp_cipher_ctx_st* cipher, const uint8_t* key, int encrypt) {
    if (cipher == nullptr) {
        cipher = EVP_CIPHER_CTX_new();
    }
    if (cipher == nullptr) {
        return nullptr;
    }
    // With padding on, decryption would hold back the last block and updateBlocks would see too
    // few bytes written.
    if (EVP_CipherInit_ex(cipher, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(cipher, 0) != 1) {
        EVP_CIPHER_CTX_free(cipher);
        return nullptr;
    }
    return cipher;
}

using Update = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);

// Whole blocks with padding off: the context buffers nothing, so one update does every block and leaves
// it ready for the next packet.
bool updateBlocks(Update update, EVP_CIPHER_CTX* cipher, const uint8_t* in, uint8_t* out, int blockCount) {
    // Cannot overflow, because usable has already limited blockCount to INT_MAX / 16.
    const int bytes = blockCount * AesContext::kBlockLength;
    int written = 0;
    return blockCount == 0 || (update(cipher, out, &written, in, bytes) == 1 && written == bytes);
}

}  // namespace

AesContext::~AesContext() {
    EVP_CIPHER_CTX_free(encrypt_);
    EVP_CIPHER_CTX_free(decrypt_);
}

bool AesContext::EncryptBlocks(const uint8_t* in, uint8_t* out, int blockCount) {
    return usable(kEncrypt, in, out, blockCount) &&
           updateBlocks(EVP_EncryptUpdate, encrypt_, in, out, blockCount);
}

bool AesContext::DecryptBlocks(const uint8_t* in, uint8_t* out, int blockCount) {
    return usable(kDecrypt, in, out, blockCount) &&
           updateBlocks(EVP_DecryptUpdate, decrypt_, in, out, blockCount);
}

bool AesContext::usable(int direction, const uint8_t* in, const uint8_t* out, int blockCount) const {
    return (directions_ & direction) != 0 && blockCount >= 0 && blockCount <= INT_MAX / kBlockLength &&
           in != nullptr && out != nullptr;
}

int aes_set_key(AesContext* context, const uint8_t* key, int direction) {
    if (context == nullptr) {
        return 0;
    }
    // Cleared before anything can fail, so an early return leaves both directions refused, even if
    // the encryption context was already keyed.
    context->directions_ = 0;
    if (key == nullptr) {
        return 0;
    }
    int directions = 0;
    if ((direction & AesContext::kEncrypt) != 0) {
        context->encrypt_ = prepared(context->encrypt_, key, 1);
        if (context->encrypt_ == nullptr) {
            return 0;
        }
        directions |= AesContext::kEncrypt;
    }
    if ((direction & AesContext::kDecrypt) != 0) {
        context->decrypt_ = prepared(context->decrypt_, key, 0);
        if (context->decrypt_ == nullptr) {
            return 0;
        }
        directions |= AesContext::kDecrypt;
    }
    // Set only once every requested direction is ready. A direction not requested may keep its old
    // context, but without its bit usable turns it down.
    context->directions_ = directions;
    return 1;
}

int aes_encrypt(const uint8_t* input, AesContext* context, uint8_t* output) {
    return context != nullptr && context->EncryptBlocks(input, output, 1) ? 1 : 0;
}

int aes_decrypt(AesContext* context, const uint8_t* input, uint8_t* output) {
    return context != nullptr && context->DecryptBlocks(input, output, 1) ? 1 : 0;
}
