#pragma once

#include <string>
#include <vector>

namespace quorvalen {

/// What a text leaves open of the direction marks it holds, read unit by unit from its start: the
/// embeddings and overrides (U+202A, U+202B, U+202D, U+202E) and the isolates (U+2066-U+2068) it opened and
/// did not end, paired as the bidirectional algorithm pairs them. A pop (U+202C) ends the last embedding or
/// override opened inside the innermost open isolate, and nothing when there is none; an isolate's pop
/// (U+2069) ends that isolate with everything opened inside it, and nothing when no isolate is open; a
/// paragraph separator (a line feed, among others) ends them all.
///
/// Text shown apart from what follows it (a sender's name in an isolate of its own) has its open marks ended
/// by that isolate; text given on without one (a copy) ends them with `close`, so that they cannot reorder
/// what is written after it. A copy that starts inside them opens them again (`opened`), so that its text
/// reads as it did where it was taken from.
///
/// Which of the open marks lay the text out is another matter: the bidirectional algorithm gives each mark
/// the next embedding level of its direction and takes none past level 125 (kMaxDepth). A mark that would go
/// past it, and every embedding or override opened after it until it ends, does nothing; pops meant for
/// those end nothing either. `reversesText` and `embedsLeftToRight` follow those rules from the level the
/// text starts at, which the caller gives: the level of the paragraph (0 left to right, 1 right to left) or
/// of the isolate the text stands in.
class OpenDirectionMarks {
public:
    /// The deepest embedding level the bidirectional algorithm gives a mark.
    static constexpr int kMaxDepth = 125;

    /// A mark still open: the unit that opened it and where the caller read it (as given to `read`).
    struct Opened {
        char16_t unit;
        int at;
    };

    /// A text that starts at the embedding level given.
    explicit OpenDirectionMarks(int startLevel = 0);

    /// Reads the next unit of the text; at says where it stands, for `opened`. A first-strong isolate
    /// (U+2068) read here takes the level of a left-to-right one; one whose text reads right to left is read
    /// with `readFirstStrongIsolate`.
    void read(char16_t unit, int at = -1) {
        // Most units are none of the marks: the check stays in the caller's loop.
        if (unit >= 0x20 && unit != 0x85 &&
            (unit < 0x2029 || unit > 0x2069 || (unit > 0x202E && unit < 0x2066))) {
            return;
        }
        readMark(unit, at, false);
    }
    /// Reads a first-strong isolate (U+2068) whose text reads in the direction given, which sets its level.
    void readFirstStrongIsolate(bool rightToLeft, int at = -1);

    bool isEmpty() const { return open_.empty(); }
    /// Forgets what is open.
    void clear();

    /// What is open, outermost first.
    const std::vector<Opened>& opened() const { return open_; }

    /// Whether the text here is laid out reversed: the innermost mark in effect is a right-to-left override.
    /// An isolate or an embedding opened inside it ends its hold on the text they hold; a mark past the depth
    /// limit has none.
    bool reversesText() const;
    /// Whether a left-to-right embedding (U+202A) opened here would take effect: its level within the depth
    /// limit, and no mark past the limit still open; and as many levels again as levelsInside, for the marks
    /// opened inside it.
    bool embedsLeftToRight(int levelsInside = 0) const;

    /// The units that end what is open, innermost first (U+202C for an embedding or override, U+2069 for an
    /// isolate); what is open is forgotten. They end the marks past the depth limit as well, so that what
    /// follows them stands where the text started.
    std::u16string close();

private:
    /// A level in effect: the level, the override it sets (0 none, 'L' or 'R') and whether an isolate
    /// opened it.
    struct Level {
        int level;
        char override;
        bool isolate;
    };

    void readMark(char16_t unit, int at, bool rightToLeftIsolate);
    /// The bidirectional algorithm's step for the mark, on the levels in effect.
    void takeEffect(char16_t unit, bool rightToLeftIsolate);
    void resetLevels();

    std::vector<Opened> open_;
    int startLevel_;
    std::vector<Level> levels_;
    int overflowIsolates_ = 0;
    int overflowEmbeddings_ = 0;
    int validIsolates_ = 0;
};

}  // namespace quorvalen
