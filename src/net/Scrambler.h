#pragma once

#include <cstdint>

/// The position-dependent XOR that hides datagrams exchanged with the service's relays from classic STUN
/// filters. Byte 0 is never XORed; scrambling ORs 0x30 into it, which marks the datagram (an unscrambled
/// STUN message starts with 0x00 or 0x01, an RTP packet with 0x8_ or 0x4_).

/// The one-byte constant K shared with the relays. A deployment setting; process-wide, read on every call.
uint8_t GetScrambleKey();
void SetScrambleKey(uint8_t key);
/// K when nothing else is configured.
constexpr uint8_t kDefaultScrambleKey = 0x5A;

/// b[i] ^= (i - K) & 0xFF for 1 <= i < n, then b[0] |= 0x30.
void ScrambleDatagram(char* bytes, int length);
/// Undoes ScrambleDatagram when b[0] carries the marker bits; leaves any other datagram alone. The marker
/// bits stay in b[0]: readers take the low twelve bits of the type.
void UnscrambleDatagram(char* bytes, int length);
/// True when b[0] carries the marker bits.
bool IsScrambled(const char* bytes, int length);
