/*
 * Strips the RTP packaging from H.264 payloads and passes on NAL units. Add picks a path by the
 * low five bits of the first byte; each path gathers bytes with put in one shared buffer, and
 * handOn delivers and empties it. Only the fragment path leaves a unit in that buffer between
 * calls, so its packets must come in sending order, and a single unit or a STAP-A arriving midway
 * discards the unit being rebuilt.
 */
#include "H264Depacketizer.h"

#include <cstring>

namespace {

constexpr uint8_t kStartCode[3] = {0, 0, 1};
constexpr int kStapA = 24;
constexpr int kFuA = 28;

}  // namespace

bool H264Depacketizer::put(const uint8_t* bytes, int length) {
    // Compared with the room left instead of adding the lengths, so a huge length cannot overflow;
    // on false nothing was copied.
    if (length < 0 || length > kCapacity - unitLength_) {
        return false;
    }
    if (unit_.empty()) {
        unit_.resize(kCapacity);
    }
    std::memcpy(unit_.data() + unitLength_, bytes, static_cast<size_t>(length));
    unitLength_ += length;
    return true;
}

void H264Depacketizer::handOn(const Unit& unit) {
    if (unit) {
        unit(unit_.data(), unitLength_);
    }
    unitLength_ = 0;
}

int H264Depacketizer::Add(const uint8_t* payload, int length, bool marker, const Unit& unit) {
    if (payload == nullptr || length < 1) {
        return 0;
    }
    const int type = payload[0] & 0x1F;
    if (type < kStapA) {
        fragment_ = false;
        unitLength_ = 0;
        put(kStartCode, 3);
        if (!put(payload, length)) {
            unitLength_ = 0;
            return 0;
        }
        handOn(unit);
        return 1;
    }
    if (type == kStapA) {
        fragment_ = false;
        int units = 0;
        int offset = 1;
        while (offset + 2 <= length) {
            const int size = (payload[offset] << 8) | payload[offset + 1];
            offset += 2;
            if (size == 0 || size > length - offset) {
                break;
            }
            unitLength_ = 0;
            put(kStartCode, 3);
            // Cannot run out of room: a 16-bit size is at most 65535, and the start code adds 3.
            put(payload + offset, size);
            handOn(unit);
            ++units;
            offset += size;
        }
        return units;
    }
    if (type == kFuA && length >= 2) {
        const uint8_t header = payload[1];
        if ((header & 0x80) != 0) {
            unitLength_ = 0;
            // The unit's own header byte was split by the sender: its top three bits come from the
            // first byte, its type from the second. 0x7C and 0x85 give 0x65.
            const uint8_t unitHeader = static_cast<uint8_t>((payload[0] & 0xE0) | (header & 0x1F));
            put(kStartCode, 3);
            put(&unitHeader, 1);
            fragment_ = true;
        }
        if (!fragment_) {
            return 0;
        }
        // After a failure the cleared flag makes the check above refuse the remaining fragments
        // until a new first one comes.
        if (!put(payload + 2, length - 2)) {
            fragment_ = false;
            unitLength_ = 0;
            return 0;
        }
        if (marker) {
            fragment_ = false;
            handOn(unit);
            return 1;
        }
    }
    return 0;
}
