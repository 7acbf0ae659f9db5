#pragma once

#include "base/String.h"
#include "base/Vector.h"

#include <optional>

namespace quorvalen {

struct MucInfo;

/// Tab completion of room nicknames in a chat input. The first Tab collects the present occupants whose
/// name starts with the word before the caret (letter case ignored) and is longer than it; each Tab then
/// puts the next one in place of the word, followed by ": " at the start of the input or by a space after
/// other text, and after the last one the typed word comes back, so Tabs cycle. Any other key ends the
/// cycle (`reset`).
///
/// Thread: UI thread. Ownership: the room record is only read during `next`.
class NickCompletion {
public:
    /// The input after a Tab: its whole text and the caret position.
    struct Step {
        String text;
        int caret = 0;
    };

    /// The next completion of the input `text` with the caret at `caret`; nullopt when no occupant of the
    /// room matches (the input stays as it is). While a cycle runs, text and caret are those of the cycle.
    std::optional<Step> next(const String& text, int caret, const MucInfo& room);

    /// Ends the cycle.
    void reset() { pending_.clear(); }
    bool cycling() const { return !pending_.empty(); }

private:
    Vector<String> pending_;
    String head_;
    String tail_;
};

}  // namespace quorvalen
