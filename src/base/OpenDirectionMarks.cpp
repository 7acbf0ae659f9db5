/*
 * Keeps two records of the marks read so far. open_ holds the pairing that close() and opened()
 * work from; levels_ and its three counters hold the levels that decide layout. readMark() updates
 * the first and passes the unit to takeEffect() for the second, and a paragraph separator resets
 * both. A mark past the depth limit enters open_ but only a counter on the other side, so the two
 * may differ in length.
 */
#include "base/OpenDirectionMarks.h"

#include "base/BidiIsolation.h"

#include <algorithm>

namespace quorvalen {

namespace {

constexpr char16_t kLeftToRightEmbedding = 0x202A;
constexpr char16_t kRightToLeftEmbedding = 0x202B;
constexpr char16_t kPopDirectionalFormatting = 0x202C;
constexpr char16_t kLeftToRightOverride = 0x202D;
constexpr char16_t kRightToLeftOverride = 0x202E;
constexpr char16_t kRightToLeftIsolate = 0x2067;

bool opensEmbedding(char16_t unit) {
    return unit == kLeftToRightEmbedding || unit == kRightToLeftEmbedding || unit == kLeftToRightOverride ||
           unit == kRightToLeftOverride;
}

/// The level a mark of the direction opens above level: the next odd one for right to left, the next even
/// one for left to right.
int nextLevel(int level, bool rightToLeft) {
    // From level 0, right to left gives 1 and left to right 2; from level 1 they give 3 and 2.
    return rightToLeft ? (level + 1) | 1 : (level + 2) & ~1;
}

}  // namespace

OpenDirectionMarks::OpenDirectionMarks(int startLevel) : startLevel_(startLevel) {
    resetLevels();
}

void OpenDirectionMarks::resetLevels() {
    // This bottom entry is never popped, so levels_.back() can be read at any time.
    levels_.assign(1, Level{startLevel_, 0, false});
    overflowIsolates_ = 0;
    overflowEmbeddings_ = 0;
    validIsolates_ = 0;
}

void OpenDirectionMarks::clear() {
    open_.clear();
    resetLevels();
}

void OpenDirectionMarks::readFirstStrongIsolate(bool rightToLeft, int at) {
    readMark(kFirstStrongIsolate, at, rightToLeft);
}

void OpenDirectionMarks::readMark(char16_t unit, int at, bool rightToLeftIsolate) {
    if (opensEmbedding(unit) || opensIsolate(unit)) {
        open_.push_back({unit, at});
    } else if (unit == kPopDirectionalFormatting) {
        // An isolate at the back shields the embeddings opened outside it from this pop.
        if (!open_.empty() && !opensIsolate(open_.back().unit)) {
            open_.pop_back();
        }
    } else if (unit == kPopDirectionalIsolate) {
        const auto isolate = std::find_if(open_.rbegin(), open_.rend(),
                                          [](const Opened& mark) { return opensIsolate(mark.unit); });
        if (isolate != open_.rend()) {
            // base() points one past a reverse iterator's element, so std::next is needed to erase
            // the isolate itself too: U+202A, U+2067, U+202B leaves U+202A.
            open_.erase(std::next(isolate).base(), open_.end());
        }
    } else if (endsParagraph(unit)) {
        clear();
        return;
    }
    takeEffect(unit, rightToLeftIsolate);
}

void OpenDirectionMarks::takeEffect(char16_t unit, bool rightToLeftIsolate) {
    const Level& top = levels_.back();
    if (opensEmbedding(unit) || opensIsolate(unit)) {
        const bool isolate = opensIsolate(unit);
        const bool rightToLeft = unit == kRightToLeftEmbedding || unit == kRightToLeftOverride ||
                                 unit == kRightToLeftIsolate ||
                                 (unit == kFirstStrongIsolate && rightToLeftIsolate);
        const int level = nextLevel(top.level, rightToLeft);
        // At level 124 a left-to-right mark would need 126 and overflows; a right-to-left one
        // after it would fit at 125 but is refused while the counter is set.
        if (level <= kMaxDepth && overflowIsolates_ == 0 && overflowEmbeddings_ == 0) {
            const char override = unit == kLeftToRightOverride ? 'L' : unit == kRightToLeftOverride ? 'R' : 0;
            levels_.push_back(Level{level, override, isolate});
            validIsolates_ += isolate ? 1 : 0;
        } else if (isolate) {
            ++overflowIsolates_;
        } else if (overflowIsolates_ == 0) {
            // Not counted inside an overflow isolate, whose own pop ends it.
            ++overflowEmbeddings_;
        }
    } else if (unit == kPopDirectionalFormatting) {
        if (overflowIsolates_ > 0) {
            return;
        }
        if (overflowEmbeddings_ > 0) {
            --overflowEmbeddings_;
        } else if (!top.isolate && levels_.size() >= 2) {
            levels_.pop_back();
        }
    } else if (unit == kPopDirectionalIsolate) {
        if (overflowIsolates_ > 0) {
            --overflowIsolates_;
        } else if (validIsolates_ > 0) {
            // Overflow embeddings still counted here were opened inside the isolate now ending, so
            // they end with it.
            overflowEmbeddings_ = 0;
            // A positive validIsolates_ means levels_ holds an isolate entry, which stops this
            // loop.
            while (!levels_.back().isolate) {
                levels_.pop_back();
            }
            levels_.pop_back();
            --validIsolates_;
        }
    }
}

bool OpenDirectionMarks::reversesText() const {
    return levels_.back().override == 'R';
}

bool OpenDirectionMarks::embedsLeftToRight(int levelsInside) const {
    // At level 122 the embedding takes 124, which leaves room for one level inside but not two.
    return overflowIsolates_ == 0 && overflowEmbeddings_ == 0 &&
           nextLevel(levels_.back().level, false) + levelsInside <= kMaxDepth;
}

std::u16string OpenDirectionMarks::close() {
    std::u16string closing;
    closing.reserve(open_.size());
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        closing += opensIsolate(it->unit) ? kPopDirectionalIsolate : kPopDirectionalFormatting;
    }
    clear();
    return closing;
}

}  // namespace quorvalen
