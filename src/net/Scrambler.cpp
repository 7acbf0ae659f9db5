/*
 * Masks datagrams in place with an XOR that is its own inverse, so one helper serves both
 * directions as long as the key stays the same between them.
 */
#include "Scrambler.h"

#include <atomic>

namespace {

std::atomic<uint8_t> scrambleKey{kDefaultScrambleKey};

void xorPositions(char* bytes, int length) {
    // Read once, so a concurrent key change cannot split one datagram between two keys.
    uint8_t key = scrambleKey.load();
    for (int i = 1; i < length; ++i) {
        // With K = 0x5A, i = 1 gives 1 - 90 = -89, cut to the byte 0xA7.
        bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ static_cast<uint8_t>(i - key));
    }
}

}  // namespace

uint8_t GetScrambleKey() {
    return scrambleKey.load();
}

void SetScrambleKey(uint8_t key) {
    scrambleKey.store(key);
}

void ScrambleDatagram(char* bytes, int length) {
    if (bytes == nullptr || length <= 0) {
        return;
    }
    xorPositions(bytes, length);
    bytes[0] = static_cast<char>(static_cast<uint8_t>(bytes[0]) | 0x30);
}

void UnscrambleDatagram(char* bytes, int length) {
    if (IsScrambled(bytes, length)) {
        xorPositions(bytes, length);
    }
}

bool IsScrambled(const char* bytes, int length) {
    return bytes != nullptr && length > 0 && (static_cast<uint8_t>(bytes[0]) & 0x30) == 0x30;
}
