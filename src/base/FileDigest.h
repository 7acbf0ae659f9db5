#pragma once

#include "base/String.h"

#include <string>

namespace quorvalen {

/// The SHA-256 digest of a regular file's bytes as 64 lower-case hex digits (OpenSSL EVP), read in pieces;
/// "" when the file cannot be opened or read. Any thread.
std::string fileSha256(const String& path);

}  // namespace quorvalen
