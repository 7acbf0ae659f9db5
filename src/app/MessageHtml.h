#pragma once

#include "app/ChatMessageElement.h"
#include "base/String.h"
#include "base/Vector.h"

#include <optional>

namespace quorvalen {

class SmileyTable;

// The one conversion of message and status text into chat-page HTML: the text is escaped, web and room
// addresses become links, smiley codes pictures, *words* bold and _words_ italic, line feeds "<br/>".
// Peer text reaches a page only through it (or the renderers' sender escaping). Any thread that may use
// the smiley table (the UI thread).

/// What one message may cost a page at most. Pictures are made of its first smiley codes and links of its
/// first addresses only; later codes and addresses stay text. A longer text shows its first part at once.
constexpr int kMaxSmileysPerMessage = 20;
constexpr int kMaxLinksPerMessage = 50;
constexpr int kShownMessageLength = 4000;

/// The text as it stands within one line of a page, unit for unit. A page takes a paragraph separator
/// (U+2029) and the two units it keeps for the edges of its frames (U+FDD0, U+FDD1) as the end of a block,
/// which would split a peer's line in two: the separator becomes a line feed, a line break within the line
/// as a typed one is, and the frame units, which are no characters of any text, the replacement character
/// U+FFFD. The information separators (U+001C-U+001E), which the page keeps within the line but lays out
/// as ends of paragraphs there, become line feeds too; every other white space but the no-break space (a
/// carriage return, a tab, a next line, a line separator, the wide spaces), which the page shows as a space,
/// becomes one. So every end of a paragraph the page lays out is a line feed here, and every space it shows
/// between words a space.
String lineText(const String& text);

/// The text with every direction mark (embedding, override, isolate) still open at a line feed ended right
/// before it. A page breaks its line there but lays the line out as one paragraph, where the marks would run
/// on past the break; a copy of the line gives the break as a line feed, which ends them as every paragraph's
/// end does. Ended on the page as well, the line reads the same in both. An isolate's pop that the text meant
/// for an isolate ended so then ends nothing (`balancedIsolates` drops it).
String endedAtLineBreaks(const String& text);

/// Which ends of a part of a longer text cut a word in two (the part a page shows before a "more" link, and
/// each part it shows after one). The pieces of such a word are no links: a link shows its whole address or
/// none.
struct WordCut {
    bool atStart = false;
    bool atEnd = false;
};

/// The text (`lineText`) as HTML, with the smileys of the given set: at most kMaxSmileysPerMessage pictures
/// and kMaxLinksPerMessage links. The text is converted whole: callers cut a long one (`shownLength`). Its
/// marks end at its line breaks (`endedAtLineBreaks`), and its isolates are balanced (`balancedIsolates`).
/// A link is no link where the marks before it lay it out otherwise than its address reads: reversed by an
/// override, or past the depth of embeddings the page lays out. Each link is a left-to-right embedding of its
/// own, so that it reads as its address also among right-to-left text (a "/" at its end stays at its end),
/// its pieces in the order the address names them (`LinkLayout.h`).
String messageToHtml(const String& text, SmileyTable& smileys);
/// The text as HTML, with the program's smiley set.
String messageToHtml(const String& text);
/// `messageToHtml` of a peer's text, as a directional isolate of its own (see `BidiIsolation.h`): its
/// direction marks cannot reorder the text around it. cut tells where the text is a part of a longer one.
String isolatedMessageToHtml(const String& text, SmileyTable& smileys, WordCut cut = {});
String isolatedMessageToHtml(const String& text);
/// A sentence of the program's in which every piece of a peer's text stands as an isolate of its own
/// (`isolated`, `isolatedName`), as HTML: the program's words as `messageToHtml` gives them, each piece as
/// `isolatedMessageToHtml` does. So a piece's marks end at its own line breaks, never the program's isolate
/// around it, which ends where the program ends it; and a link may fill a piece, the program's isolate no
/// part of it. The bounds of `messageToHtml` hold for the whole sentence.
String sentenceToHtml(const String& sentence, SmileyTable& smileys, WordCut cut = {});

/// How much of a long text to show at once: at most limit units, ending before the last line feed or space in
/// the final quarter of them when there is one (so that no word is cut), and never between the two halves
/// of a surrogate pair. A link that a part can show whole is never cut: without a break in the final
/// quarter, a word whose link part (`LinkWords.h`) the cut would split is left for the rest, which starts
/// with it. A word longer than a part is cut wherever it stands, and its pieces are no links. More than
/// nothing of a text longer than limit; the text's whole length when it is not longer than limit.
int shownLength(const String& text, int limit);
/// Whether a text cut at position at (between at - 1 and at) cuts a word in two.
bool cutsWord(const String& text, int at);

/// A text longer than a page shows at once, as the page holds what it has not shown yet.
struct HeldText {
    String text;
    /// A sentence of the program's, whose pieces of a peer's text are isolates of their own
    /// (`sentenceToHtml`); else a peer's text, shown as an isolate of its own.
    bool sentence = false;
    /// Whether text starts with the second piece of a word the part before it cut in two.
    bool startsInWord = false;
};

/// The next part of a held text as a page shows it, and what it holds back after it.
struct TextPart {
    /// The part's HTML: at most `shownLength` units of the text, converted as the kind of text it is.
    String html;
    /// The rest, when the part is not the whole text. It starts after the space or line feed the part ended
    /// before, which the page's break before the next part stands for. The rest of a sentence opens again
    /// first the isolates the program and the peer opened before the cut and did not end
    /// (`reopenedIsolates`), so that a piece of a peer's text cut in two ends where the program ended it, and
    /// the program's words after it read as they do in a sentence shown whole.
    std::optional<HeldText> rest;
};
TextPart nextPart(const HeldText& held, SmileyTable& smileys, int limit = kShownMessageLength);

/// The units that open again the isolates (U+2066-U+2068) the text opens before position at and does not end
/// there, outermost first: a left-to-right or right-to-left isolate as it is, a first-strong one as the one
/// of the direction it took from its text (`firstStrongDirection`), which a part after the cut would
/// otherwise take from its own first letter.
String reopenedIsolates(const String& text, int at);

/// The text escaped for HTML character data and quoted attribute values: `xmlEscape`, with the apostrophe
/// as "&#39;".
String htmlEscape(const String& text);

/// Text and link pieces in text order. Words are the runs between spaces and line feeds; a word is a link
/// when, in lower case, it starts with "http://", "https://" or "www." (target "http://" + word) or holds
/// "@conference." (target "conference:" + word). The target loses one trailing ".", "," or ":", the text
/// keeps it. A link ends at the first character of its word the page would show otherwise than it stands
/// (`endsLink`: a direction mark, which would lay out what follows it in another order than the address it
/// opens, or a format character or default-ignorable code point, which it would not show): that character
/// and the rest of the word are text. A word cut in two at an end of the text (cut) is no link.
Vector<ChatMessageElement> splitLinks(const String& text, WordCut cut = {});
/// The element's text cut into text pieces and smiley pieces: at most 20 smileys, later codes stay text.
/// A code with a letter or digit in it counts only where no letter or digit stands right before or after
/// it ("08:37" keeps its ":3"); a code of marks alone counts anywhere.
Vector<ChatMessageElement> splitSmileys(const ChatMessageElement& element, SmileyTable& smileys);
/// The same with at most `budget` smileys, which it lowers by the smileys it made.
Vector<ChatMessageElement> splitSmileys(const ChatMessageElement& element, SmileyTable& smileys, int& budget);
/// Plain, bold and italic pieces: a word run between "*" markers is bold, between "_" italic, one pair
/// inside the other both. A marker opens at the start or after a separator (space, line feed, "?", "!",
/// ".", ",", ";", ":") and closes at the end or before one; markers that never pair stay text.
Vector<ChatMessageElement> splitEmphasis(const String& text);

}  // namespace quorvalen
