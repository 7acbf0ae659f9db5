/*
 * Completes the nickname before the caret, one candidate per call. The first call splits the input
 * into head, word and tail and fills a queue; later calls ignore the text and caret passed in and
 * take the next entry, until the queue is empty and the following call collects afresh.
 */
#include "ui/views/NickCompletion.h"

#include "app/MucInfo.h"

#include <map>

namespace quorvalen {

std::optional<NickCompletion::Step> NickCompletion::next(const String& text, int caret, const MucInfo& room) {
    if (pending_.empty()) {
        head_ = text.substring(0, caret);
        tail_ = text.substring(caret);
        const int space = head_.lastIndexOf(u' ');
        const String word = head_.substring(space + 1);
        head_ = head_.substring(0, space + 1);
        const String lowerWord = word.toLowerCase();
        const String suffix = head_.isEmpty() ? String(u": ") : String(u" ");
        // One candidate per lower-cased name, in that order; a later occupant of the same name wins.
        std::map<String, String> byName;
        for (const auto& [key, occupant] : room.occupants) {
            if (!occupant || occupant->show == 0) {
                continue;
            }
            const String lowerName = occupant->name.toLowerCase();
            // Strictly longer, so a fully typed name is not offered; an empty word matches any
            // present occupant with a name.
            if (lowerName.length() > lowerWord.length() && lowerName.startsWith(lowerWord)) {
                String candidate = occupant->name;
                candidate += suffix;
                byName[lowerName] = candidate;
            }
        }
        for (const auto& [name, candidate] : byName) {
            pending_.push_back(candidate);
        }
        if (!pending_.empty()) {
            // Queued last and without the suffix, so the typed text returns after the candidates.
            pending_.push_back(word);
        }
    }
    if (pending_.empty()) {
        return std::nullopt;
    }
    const String chosen = pending_.front();
    pending_.erase(pending_.begin());
    Step step;
    step.text = head_;
    step.text += chosen;
    step.caret = step.text.length();
    step.text += tail_;
    return step;
}

}  // namespace quorvalen
