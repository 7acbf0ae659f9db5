/*
 * Keeps a sliding window of a room's latest lines and, after a rejoin, compares returning history
 * with it in order, moving a cursor past each match.
 */
#include "app/ShownRoomLines.h"

namespace quorvalen {

void ShownRoomLines::add(const String& nick, const String& text) {
    lines_.emplace_back(nick, text);
    if (lines_.size() > static_cast<std::size_t>(kKept)) {
        lines_.erase(lines_.begin());
        // The positions of a rejoin in progress count from the front.
        next_ = next_ > 0 ? next_ - 1 : 0;
        end_ = end_ > 0 ? end_ - 1 : 0;
    }
}

void ShownRoomLines::clear() {
    lines_.clear();
    rejoining_ = false;
    next_ = end_ = 0;
}

void ShownRoomLines::startRejoin() {
    rejoining_ = !lines_.empty();
    next_ = 0;
    end_ = lines_.size();
}

bool ShownRoomLines::isRepeat(const String& nick, const String& text) {
    if (!rejoining_) {
        return false;
    }
    // With A, B, A kept, history B moves `next_` to 2; a second B is then new, while A still
    // matches.
    for (std::size_t i = next_; i < end_; ++i) {
        if (lines_[i].first == nick && lines_[i].second == text) {
            next_ = i + 1;
            return true;
        }
    }
    return false;
}

}  // namespace quorvalen
