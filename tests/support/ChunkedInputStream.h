#pragma once

#include "base/InputStream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace testsupport {

/// Bytes held in memory, handed out at most `chunk` bytes per read, the way a socket cuts its data; then 0
/// (or -1 after the data when failAtEnd is set).
class ChunkedInputStream : public quorvalen::InputStream {
public:
    explicit ChunkedInputStream(std::string bytes, size_t chunk = 4096, bool failAtEnd = false)
        : bytes_(std::move(bytes)), chunk_(chunk == 0 ? 1 : chunk), failAtEnd_(failAtEnd) {}

    int read(char* buffer, int offset, int count) override {
        ++reads_;
        if (position_ >= bytes_.size()) {
            return failAtEnd_ ? -1 : 0;
        }
        size_t n = std::min({chunk_, bytes_.size() - position_, static_cast<size_t>(std::max(count, 0))});
        std::memcpy(buffer + offset, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<int>(n);
    }

    int reads() const { return reads_; }
    size_t position() const { return position_; }

private:
    std::string bytes_;
    size_t chunk_;
    bool failAtEnd_;
    size_t position_ = 0;
    int reads_ = 0;
};

}  // namespace testsupport
