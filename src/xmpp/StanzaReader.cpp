/*
 * Splits decoded stream text into whole elements using a sliding window over one buffer. Each
 * round of next looks for the end of the element at the window's start; if there is none, it makes
 * room, decodes more text and tries again. Handing out an element only moves the window past it,
 * so several elements from one read are served without touching the source.
 */
#include "StanzaReader.h"

#include "base/Utf8Decoder.h"

#include <algorithm>
#include <cstring>

namespace quorvalen {

StanzaReader::StanzaReader() : buffer_(new char16_t[kInitialCapacity]) {}

StanzaReader::~StanzaReader() = default;

void StanzaReader::reset(Utf8Decoder* source) {
    source_ = source;
    windowStart_ = 0;
    windowLength_ = 0;
    view_ = XmlElement(buffer_.get(), 0, 0);
    ended_ = false;
    overflowed_ = false;
}

int StanzaReader::findEnd(int pass, int latestRead) {
    // From the fourth pass on, a large element arriving in many reads is first checked only in the units
    // that the latest read added, so it is not scanned from its first tag after every read; the forward
    // matcher stays the judge.
    if (pass >= 3) {
        // With the window at 0, 3000 units long and 1000 just read, the backward check goes no
        // lower than 2000.
        int lowest = windowStart_ + windowLength_ - latestRead;
        int quick = view_.findElementEndBackward(windowStart_, lowest);
        if (quick < 0) {
            return quick;
        }
    }
    return view_.findElementEnd(windowStart_);
}

bool StanzaReader::makeRoom() {
    // Sliding the window to the front comes before growing: a start above 0 means the slide alone
    // frees space. The ranges can overlap, hence memmove. On success the window starts at 0.
    if (windowStart_ != 0) {
        std::memmove(buffer_.get(), buffer_.get() + windowStart_, sizeof(char16_t) * windowLength_);
        windowStart_ = 0;
    } else if (windowLength_ == capacity_) {
        if (capacity_ >= kMaxCapacity) {
            return false;
        }
        int capacity = std::min(capacity_ * 2, kMaxCapacity);
        std::unique_ptr<char16_t[]> bigger(new char16_t[capacity]);
        std::memcpy(bigger.get(), buffer_.get(), sizeof(char16_t) * windowLength_);
        buffer_ = std::move(bigger);
        capacity_ = capacity;
    }
    return true;
}

bool StanzaReader::next(XmlElement& out) {
    out = XmlElement();
    if (source_ == nullptr || ended_) {
        return false;
    }
    int pass = 0;
    int latestRead = 0;
    for (;;) {
        view_ = XmlElement(buffer_.get(), windowStart_, windowStart_ + windowLength_);
        int end = windowLength_ > 0 ? findEnd(pass, latestRead) : -1;
        if (end >= 0) {
            out = XmlElement(buffer_.get(), windowStart_, end);
            // The length must shrink before the start moves, as it uses the old start: start 10,
            // length 50 and end 40 leave length 20 at start 40.
            windowLength_ -= end - windowStart_;
            windowStart_ = end;
            return true;
        }
        if (end == -2) {
            ended_ = true;
            return false;
        }
        if (!makeRoom()) {
            ended_ = true;
            overflowed_ = true;
            return false;
        }
        // makeRoom has left the start at 0, so capacity minus length is exactly the free space,
        // and it is above zero.
        int got = source_->decode(buffer_.get(), windowStart_ + windowLength_, capacity_ - windowLength_);
        // A partial element still in the window is not handed out when the source stops.
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        windowLength_ += got;
        latestRead = got;
        ++pass;
    }
}

}  // namespace quorvalen
