/*
 * Splits decoded text into lines inside one growing buffer. The units not yet returned are the
 * count_ units from start_ on, and searched_, counted from start_, remembers how far they were
 * scanned. When no CR LF is found, the rest moves to the front and the decoder appends more behind
 * it.
 */
#include "TextReader.h"

#include "String.h"

#include <algorithm>
#include <cstring>

namespace quorvalen {

// Growth works by doubling, which would never get away from a capacity of 0.
TextReader::TextReader(int capacity) : units_(static_cast<size_t>(std::max(capacity, 2))) {}

TextReader::~TextReader() = default;

int TextReader::open(const String& path) {
    decoder_.reset(nullptr);
    start_ = 0;
    searched_ = 0;
    int result = file_.open(path);
    if (result != 0) {
        count_ = -1;
        return result;
    }
    decoder_.reset(&file_);
    count_ = 0;
    return 0;
}

bool TextReader::readLine(String& line) {
    line = String();
    if (count_ < 0) {
        return false;
    }
    for (;;) {
        char16_t* units = units_.data();
        // A CR at the end of the searched part may pair with an LF that arrives next, so it is searched
        // again.
        for (int i = start_ + std::max(searched_ - 1, 0); i + 1 < start_ + count_; ++i) {
            if (units[i] == u'\r' && units[i + 1] == u'\n') {
                line = String(units + start_, i - start_);
                count_ -= i - start_ + 2;
                start_ = i + 2;
                searched_ = 0;
                return true;
            }
        }
        searched_ = count_;
        if (start_ > 0) {
            std::memmove(units, units + start_, static_cast<size_t>(count_) * sizeof(char16_t));
            start_ = 0;
        }
        if (count_ == static_cast<int>(units_.size())) {
            units_.resize(units_.size() * 2);
            units = units_.data();
        }
        int n = decoder_.decode(units, count_, static_cast<int>(units_.size()) - count_);
        if (n > 0) {
            count_ += n;
            continue;
        }
        // What remains without a CR LF is returned as the last line; setting count_ to -1 makes
        // later calls return false.
        bool last = count_ > 0;
        if (last) {
            line = String(units, count_);
        }
        count_ = -1;
        return last;
    }
}

}  // namespace quorvalen
