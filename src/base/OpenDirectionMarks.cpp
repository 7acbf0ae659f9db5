#include "base/OpenDirectionMarks.h"

#include "base/BidiIsolation.h"

#include <algorithm>

namespace quorvalen {

namespace {

constexpr char16_t kPopDirectionalFormatting = 0x202C;
constexpr char16_t kRightToLeftOverride = 0x202E;

bool opensEmbedding(char16_t unit) {
    return unit == 0x202A || unit == 0x202B || unit == 0x202D || unit == kRightToLeftOverride;
}

}  // namespace

void OpenDirectionMarks::readMark(char16_t unit, int at) {
    if (opensEmbedding(unit) || opensIsolate(unit)) {
        open_.push_back({unit, at});
    } else if (unit == kPopDirectionalFormatting) {
        if (!open_.empty() && !opensIsolate(open_.back().unit)) {
            open_.pop_back();
        }
    } else if (unit == kPopDirectionalIsolate) {
        const auto isolate = std::find_if(open_.rbegin(), open_.rend(),
                                          [](const Opened& mark) { return opensIsolate(mark.unit); });
        if (isolate != open_.rend()) {
            open_.erase(std::next(isolate).base(), open_.end());
        }
    } else if (endsParagraph(unit)) {
        open_.clear();
    }
}

bool OpenDirectionMarks::reversesText() const {
    return !open_.empty() && open_.back().unit == kRightToLeftOverride;
}

std::u16string OpenDirectionMarks::close() {
    std::u16string closing;
    closing.reserve(open_.size());
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        closing += opensIsolate(it->unit) ? kPopDirectionalIsolate : kPopDirectionalFormatting;
    }
    open_.clear();
    return closing;
}

}  // namespace quorvalen
