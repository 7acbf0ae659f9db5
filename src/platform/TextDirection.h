#pragma once

#include <string_view>
#include <vector>

namespace quorvalen {

/// The direction a text reads in, as the bidirectional algorithm finds it; None where it says nothing.
enum class TextDirection { None, LeftToRight, RightToLeft };

/// The direction of text by the bidirectional algorithm's rules for a paragraph (P2, P3) and for a
/// first-strong isolate (which reads its text by the same rules): that of its first character of a strong
/// direction (a letter of a left-to-right or right-to-left script), skipping what stands in the isolates it
/// opens, up to the end of its first paragraph, or to a pop of an isolate it did not open (the end of the
/// isolate it stands in). None when no such character comes before. Any thread.
TextDirection firstStrongDirection(std::u16string_view text);

/// Where the text opens a first-strong isolate (U+2068) whose text reads right to left (by
/// `firstStrongDirection` of what follows it), in ascending order: the others read left to right, as one
/// whose text has no letter of a direction does. The level such an isolate takes depends on it. One pass
/// over the text, however many isolates it nests. Any thread.
std::vector<int> rightToLeftFirstStrongIsolates(std::u16string_view text);

}  // namespace quorvalen
