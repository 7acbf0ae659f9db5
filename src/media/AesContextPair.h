#pragma once

#include "AesContext.h"

/// A call's media keys: the context its sender encrypts with and the one its receiver decrypts with,
/// prepared from the same key (direction 1 and direction 2).
struct AesContextPair {
    AesContext aes_enc;
    AesContext aes_dec;
};
