#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvalen {

/// Random values a peer must not guess (stanza ids, nonces, transaction ids, relay credentials), read from
/// the kernel's generator (getrandom). Safe from any thread.
void randomBytes(void* buffer, std::size_t count);
uint32_t randomUint32();
/// Uniform in [0, bound); 0 when bound is 0.
uint32_t randomBelow(uint32_t bound);
/// count characters drawn uniformly from the alphabet.
std::string randomString(std::size_t count, const std::string& alphabet);

}  // namespace quorvalen
