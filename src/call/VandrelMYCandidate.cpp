/*
 * Builds the own candidate with a freshly drawn user name and password; valid is set last, once
 * the base holds all its fields.
 */
#include "VandrelMYCandidate.h"

#include "base/Random.h"

#include <cstdint>

VandrelMYCandidate::VandrelMYCandidate(const ZString& address, const ZString& port, const ZString& protocol,
                                       const ZString& preference, const ZString& type, const ZString& network,
                                       const ZString& generation, uint64_t now)
    : VandrelCandidate(protocol, preference, MakeOwnName("INIT"), MakeOwnName("PASS"), type, network,
                       generation, address, port, now),
      last_sent_time(now) {
    valid = 1;
}

ZString VandrelMYCandidate::MakeOwnName(const char* prefix) {
    uint8_t bytes[6];
    quorvalen::randomBytes(bytes, sizeof bytes);
    uint64_t value = 0;
    for (uint8_t byte : bytes) {
        value = (value << 8) | byte;
    }
    ZString name(32);
    // The zero padding keeps the length at 16 for a four-letter prefix: "INIT" and the value 0x1F
    // give "INIT00000000001F".
    name.Format("%.4s%012llX", prefix, static_cast<unsigned long long>(value));
    return name;
}
