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
class OpenDirectionMarks {
public:
    /// A mark still open: the unit that opened it and where the caller read it (as given to `read`).
    struct Opened {
        char16_t unit;
        int at;
    };

    /// Reads the next unit of the text; at says where it stands, for `opened`.
    void read(char16_t unit, int at = -1) {
        // Most units are none of the marks: the check stays in the caller's loop.
        if (unit >= 0x20 && unit != 0x85 &&
            (unit < 0x2029 || unit > 0x2069 || (unit > 0x202E && unit < 0x2066))) {
            return;
        }
        readMark(unit, at);
    }

    bool isEmpty() const { return open_.empty(); }
    /// Forgets what is open.
    void clear() { open_.clear(); }

    /// What is open, outermost first.
    const std::vector<Opened>& opened() const { return open_; }

    /// Whether what is open lays the text here out reversed: the innermost open mark is a right-to-left
    /// override. An isolate or an embedding opened inside it ends its hold on the text they hold.
    bool reversesText() const;

    /// The units that end what is open, innermost first (U+202C for an embedding or override, U+2069 for an
    /// isolate); what is open is forgotten.
    std::u16string close();

private:
    void readMark(char16_t unit, int at);

    std::vector<Opened> open_;
};

}  // namespace quorvalen
