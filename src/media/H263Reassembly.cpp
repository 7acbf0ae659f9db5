#include "H263Reassembly.h"

#include "net/ZLogger.h"

#include <algorithm>
#include <cstring>

H263Reassembly::Result H263Reassembly::Add(const uint8_t* payload, int length, bool marker) {
    if (payload == nullptr || length < 2) {
        return Result::Dropped;
    }
    const bool pictureStart = (payload[0] & 0x04) != 0;
    const bool videoRedundancy = (payload[0] & 0x02) != 0;
    const int extraHeader = ((payload[0] & 0x01) << 5) | (payload[1] >> 3);
    const int headerLength = 2 + (videoRedundancy ? 1 : 0) + extraHeader;
    if (headerLength > length) {
        return Result::Dropped;
    }
    if (buffer_.empty()) {
        buffer_.assign(kCapacity + kPadding, 0);
    }
    static const uint8_t kStartCodeZeros[2] = {0, 0};
    // P = 1 marks any start code: a picture's (its 22 bits go on as 1000 00) begins a picture, a group of
    // blocks' or a slice's continues the one being rebuilt.
    const bool pictureStartCode =
        pictureStart && length > headerLength && (payload[headerLength] & 0xFC) == 0x80;
    if (pictureStartCode) {
        if (length_ > 0) {
            ZLog(connection_,
                 "XVideoPlayer::Main::H263() Non-empty buffer before frame start! video_offset = %d\n",
                 length_);
        }
        length_ = 0;
        append(kStartCodeZeros, 2);
    } else if (length_ == 0) {
        ZLog(connection_, "XVideoPlayer::Main::H263() skipped!\n");
        return Result::Dropped;
    } else if (pictureStart) {
        append(kStartCodeZeros, 2);
    }
    append(payload + headerLength, length - headerLength);
    if (!marker) {
        return Result::Taken;
    }
    // Zeros behind the picture, as the parser expects of its input.
    std::memset(buffer_.data() + length_, 0, kPadding);
    return Result::Complete;
}

void H263Reassembly::append(const uint8_t* bytes, int count) {
    const int fits = std::min(count, kCapacity - length_);
    if (fits > 0) {
        std::memcpy(buffer_.data() + length_, bytes, static_cast<size_t>(fits));
        length_ += fits;
    }
}
