// Takes arbitrary bytes as a received datagram, the way the audio receiver does: the size rules, the
// sequence number, decryption and encryption in place. The first input byte picks a payload length to
// set on a copy. Aborts when an invariant breaks: a header outside 2 or 12..72, a payload length below
// zero or past the datagram, a byte behind the datagram or in clear changed, a round trip that does not
// give the datagram back.
#include "media/AesContextPair.h"
#include "media/RTP_Packet.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

AesContextPair& keys() {
    static AesContextPair pair;
    return pair;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static const bool prepared = [] {
        const uint8_t key[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
        return aes_set_key(&keys().aes_enc, key, 1) == 1 && aes_set_key(&keys().aes_dec, key, 2) == 1;
    }();
    require(prepared, "keys prepared");
    if (size == 0) {
        return 0;
    }
    const int wanted = static_cast<int8_t>(input[0]) * 17;
    const uint8_t* datagram = input + 1;
    const int n = static_cast<int>(
        size - 1 < static_cast<size_t>(RTP_Packet::kCapacity) ? size - 1 : RTP_Packet::kCapacity);

    RTP_Packet packet;
    // Whatever lies behind the datagram must survive every operation.
    std::memset(packet.data, 0xA5, static_cast<size_t>(packet.capacity));
    std::memcpy(packet.data, datagram, static_cast<size_t>(n));
    packet.length = n;
    const std::vector<char> before(packet.data, packet.data + packet.capacity);

    const int header = packet.GetHeaderSize();
    require(header == 2 || (header >= 12 && header <= 72 && header % 4 == 0), "header size");
    require(packet.IsWellFormed() == (n >= 1 && n >= header), "well-formed means the header is there");
    const int payload = packet.GetPayloadLength();
    require(payload >= 0 && (payload == 0 || header + payload == n), "payload length");
    const int sequence = packet.GetSequenceNumber();
    require(packet.IsWellFormed() ? sequence >= (header == 2 ? 1 : 0) && sequence <= 0xFFFF : sequence == -1,
            "sequence number");

    require(packet.Decrypt(keys()), "decrypt");
    const int blocks = n > 2 ? (n - 2) / 16 : 0;
    const int clearFrom = 2 + 16 * blocks;
    require(std::memcmp(packet.data, before.data(), 2) == 0, "first two bytes stay in clear");
    require(std::memcmp(packet.data + clearFrom, before.data() + clearFrom,
                        static_cast<size_t>(packet.capacity - clearFrom)) == 0,
            "tail and bytes behind the datagram untouched");
    require(packet.GetHeaderSize() == header, "size rules read only the clear first byte");
    require(packet.Encrypt(keys()), "encrypt");
    require(std::memcmp(packet.data, before.data(), before.size()) == 0, "decrypt then encrypt round trip");

    packet.SetPayloadLength(wanted);
    const int expected =
        header + wanted < 0 ? 0 : (header + wanted > packet.capacity ? packet.capacity : header + wanted);
    require(packet.length == expected, "payload length limited to the buffer");
    return 0;
}
