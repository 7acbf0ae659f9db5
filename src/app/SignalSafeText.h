#pragma once

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace quorvalen {

/// A fixed buffer that a signal handler appends text and numbers to, and writes out: no allocation, no
/// locks, no stdio. What does not fit is cut; the text stays terminated.
template <std::size_t Capacity>
class SignalSafeText {
public:
    void add(const char* text) {
        while (text != nullptr && *text != '\0' && length_ < Capacity - 1) {
            buffer_[length_++] = *text++;
        }
        buffer_[length_] = '\0';
    }
    /// In decimal.
    void add(int64_t value) {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) {
            add("-");
        }
        while (count > 0) {
            const char digit[2] = {digits[--count], '\0'};
            add(digit);
        }
    }
    /// "0x" and the value in lowercase hex without leading zeros.
    void addHex(uintptr_t value) {
        char digits[2 + 2 * sizeof value + 1] = "0x";
        int count = 2;
        bool started = false;
        for (int shift = 8 * sizeof value - 4; shift >= 0; shift -= 4) {
            const unsigned nibble = (value >> shift) & 0xf;
            if (nibble != 0 || started || shift == 0) {
                digits[count++] = kHexDigits[nibble];
                started = true;
            }
        }
        digits[count] = '\0';
        add(digits);
    }
    /// The byte as two lowercase hex digits.
    void addHexByte(unsigned char byte) {
        const char pair[3] = {kHexDigits[byte >> 4], kHexDigits[byte & 0xf], '\0'};
        add(pair);
    }
    const char* text() const { return buffer_; }
    std::size_t length() const { return length_; }
    void clear() {
        length_ = 0;
        buffer_[0] = '\0';
    }
    void writeTo(int fd) const {
        std::size_t done = 0;
        while (done < length_) {
            const ssize_t written = write(fd, buffer_ + done, length_ - done);
            if (written <= 0) {
                return;
            }
            done += static_cast<std::size_t>(written);
        }
    }

private:
    static constexpr char kHexDigits[] = "0123456789abcdef";
    char buffer_[Capacity] = {};
    std::size_t length_ = 0;
};

}  // namespace quorvalen
