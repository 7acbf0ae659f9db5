#pragma once

#include "base/String.h"

#include <utility>
#include <vector>

namespace quorvalen {

/// The messages a room's window shows, by sender's nick and text, so that a join again while the window
/// keeps its page does not show again what the room sends back as history. The room's history is the end
/// of its log: the lines of it that the page already shows come first, in the page's order. A history line
/// is taken for one already shown when it matches a kept line after the one matched last; a line that
/// matches none is new and shown, and the matching goes on (the history may start before the page did).
/// Only the lines kept when the join was made are matched: a line shown during it is never taken for
/// another one.
///
/// Thread: UI thread. A plain value.
class ShownRoomLines {
public:
    /// The page keeps at most this many lines' worth of memory; rooms send less history than this.
    static constexpr int kKept = 200;

    /// A message line was written into the page.
    void add(const String& nick, const String& text);
    /// The page was made afresh: nothing on it yet.
    void clear();
    /// The room is joined again and its page stays: the history that follows is matched against it.
    void startRejoin();
    /// The history is over (the room's topic, a live line, or the room left).
    void endRejoin() { rejoining_ = false; }
    /// Between `startRejoin` and `endRejoin`.
    bool rejoining() const { return rejoining_; }
    /// During a rejoin: whether this history line is one the page shows already (it is then used up).
    /// False outside a rejoin.
    bool isRepeat(const String& nick, const String& text);

private:
    std::vector<std::pair<String, String>> lines_;
    bool rejoining_ = false;
    /// The first kept line the next history line may match, and the end of those kept at the rejoin.
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

}  // namespace quorvalen
