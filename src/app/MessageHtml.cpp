#include "app/MessageHtml.h"

#include "app/LinkLayout.h"
#include "app/LinkWords.h"
#include "app/WordCharacters.h"
#include "base/BidiIsolation.h"
#include "base/OpenDirectionMarks.h"
#include "base/TextUtils.h"
#include "base/XmlEscape.h"
#include "data/HtmlTemplate.h"
#include "data/SmileyTable.h"
#include "platform/TextDirection.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <span>

namespace quorvalen {

namespace {

constexpr int kMaxSmileysPerPiece = 20;

constexpr char16_t kObjectReplacement = 0xFFFC;
constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kRightToLeftIsolate = 0x2067;

/// What one message may still cost its page: the pictures and links left to make.
struct Budget {
    int smileys = kMaxSmileysPerMessage;
    int links = kMaxLinksPerMessage;
};

/// The embedding levels a text may start at on a page: that of a line in either direction, for text at a
/// line's own level; that of an isolate of its own in either direction in a line of either direction, for a
/// peer's text. A link is made only where it reads as its address from each of them.
constexpr std::array<int, 2> kLineLevels = {0, 1};
constexpr std::array<int, 3> kIsolateLevels = {1, 2, 3};

/// A unit as `lineText` gives it.
char16_t lineTextUnit(char16_t unit) {
    switch (unit) {
        case 0x2029:
        case 0x1C:
        case 0x1D:
        case 0x1E:
            return u'\n';
        case 0xFDD0:
        case 0xFDD1:
            return 0xFFFD;
        case u'\n':
        case 0xA0:
            return unit;
        default:
            // The page shows every other white space as a space; a no-break space it keeps.
            return QChar::isSpace(static_cast<char32_t>(unit)) ? u' ' : unit;
    }
}

bool isEmphasisSeparator(char16_t c) {
    switch (c) {
        case u' ':
        case u'\n':
        case u'?':
        case u'!':
        case u'.':
        case u',':
        case u';':
        case u':':
            return true;
        default:
            return false;
    }
}

/// Whether the code found at position at of the text is meant as a smiley. A code with a letter or digit
/// in it (":3", ":D", "xD", "<3") is one only where no letter or digit touches it, so that times, ratios and
/// words ("08:37", "3:3", "a:Dog") stay text; a code of marks alone (":)", ";-)") is one anywhere, also
/// right after a word ("thanks:)").
bool standsAsSmiley(const String& text, int at, const String& code) {
    bool hasWordCharacter = false;
    for (int i = 0; i < code.length() && !hasWordCharacter; ++i) {
        hasWordCharacter = letterOrDigitAt(code, i);
    }
    return !hasWordCharacter ||
           (!letterOrDigitBefore(text, at) && !letterOrDigitAt(text, at + code.length()));
}

ChatMessageElement textElement(const String& text) {
    ChatMessageElement element;
    element.text = text;
    return element;
}

/// The state of one pass of `splitEmphasis`.
class EmphasisSplitter {
public:
    explicit EmphasisSplitter(const String& text) : text_(text), n_(text.length()) {}

    Vector<ChatMessageElement> run() {
        for (int f = 0; f < n_; ++f) {
            const char16_t c = text_.charAt(f);
            if (c == u'_') {
                underscore(f);
            } else if (c == u'*') {
                asterisk(f);
            }
        }
        if (start_ < n_) {
            emitElement(start_, n_, false, false);
        }
        return std::move(out_);
    }

private:
    bool closesAt(int f) const { return f == n_ - 1 || isEmphasisSeparator(text_.charAt(f + 1)); }
    bool opensAt(int f) const { return f == 0 || isEmphasisSeparator(text_.charAt(f - 1)); }

    int emitElement(int from, int to, bool bold, bool italic) {
        ChatMessageElement element = textElement(text_.substring(from, std::max(from, to)));
        element.bold = bold;
        element.italic = italic;
        out_.push_back(std::move(element));
        return out_.count() - 1;
    }
    /// The plain text before a marker at m, when it has not been emitted yet.
    void emitPlainBefore(int m) {
        if (start_ <= m) {
            emitElement(start_, m, false, false);
        }
    }

    void underscore(int f) {
        if (0 <= b_ && b_ < u_ && u_ < f) {
            // A "_" pair inside an open "*": the text so far waits for the "*" to close.
            if (closesAt(f)) {
                emitPlainBefore(b_ - 1);
                pendingBold_.push_back(emitElement(b_, u_ - 1, false, false));
                pendingBold_.push_back(emitElement(u_, f, false, true));
                b_ = f + 1;
                start_ = f + 1;
                u_ = -1;
            }
        } else if (u_ == -1) {
            if (opensAt(f)) {
                u_ = f + 1;
            }
        } else if (u_ < f && closesAt(f)) {
            emitPlainBefore(u_ - 1);
            emitElement(u_, f, false, true);
            for (int i : pendingItalic_) {
                out_[static_cast<std::size_t>(i)].italic = true;
            }
            closePair();
            start_ = f + 1;
        }
    }

    void asterisk(int f) {
        if (0 <= u_ && u_ < b_ && b_ < f) {
            if (closesAt(f)) {
                emitPlainBefore(u_ - 1);
                pendingItalic_.push_back(emitElement(u_, b_ - 1, false, false));
                pendingItalic_.push_back(emitElement(b_, f, true, false));
                u_ = f + 1;
                start_ = f + 1;
                b_ = -1;
            }
        } else if (b_ == -1) {
            if (opensAt(f)) {
                b_ = f + 1;
            }
        } else if (b_ < f && closesAt(f)) {
            emitPlainBefore(b_ - 1);
            emitElement(b_, f, true, false);
            for (int i : pendingBold_) {
                out_[static_cast<std::size_t>(i)].bold = true;
            }
            closePair();
            start_ = f + 1;
        }
    }

    void closePair() {
        pendingBold_.clear();
        pendingItalic_.clear();
        b_ = -1;
        u_ = -1;
    }

    const String& text_;
    const int n_;
    int b_ = -1;  // the position after an open "*"
    int u_ = -1;  // the position after an open "_"
    int start_ = 0;
    Vector<int> pendingBold_;
    Vector<int> pendingItalic_;
    Vector<ChatMessageElement> out_;
};

}  // namespace

Vector<ChatMessageElement> splitLinks(const String& text, WordCut cut) {
    Vector<ChatMessageElement> out;
    const int n = text.length();
    int rest = 0;  // the end of the last link word
    for (int at = 0; at < n;) {
        if (separatesWords(text.charAt(at))) {
            ++at;
            continue;
        }
        int end = at;
        while (end < n && !separatesWords(text.charAt(end))) {
            ++end;
        }
        // What a link shows must be the address it opens: it ends where the page would show its word
        // otherwise than it stands, and a piece of a word cut in two is none.
        const int linkEnd = linkPartEnd(text, at, end);
        const bool cutInTwo = (cut.atStart && at == 0) || (cut.atEnd && end == n);
        if (!cutInTwo && isLinkText(text, at, linkEnd)) {
            if (at > rest) {
                out.push_back(textElement(text.substring(rest, at)));
            }
            const String word = text.substring(at, linkEnd);
            const String lower = word.toLowerCase();
            const bool web = lower.startsWith(String(u"http://")) || lower.startsWith(String(u"https://"));
            ChatMessageElement link = textElement(word);
            link.link = word;
            if (word.endsWith(String(u".")) || word.endsWith(String(u",")) || word.endsWith(String(u":"))) {
                link.link = word.substring(0, word.length() - 1);
            }
            if (!web) {
                const bool room = lower.indexOf(String(u"@conference.")) >= 0;
                link.link = (room ? String(u"conference:") : String(u"http://")) + link.link;
            }
            out.push_back(std::move(link));
            rest = linkEnd;
        }
        at = end;
    }
    if (rest < n) {
        out.push_back(textElement(text.substring(rest)));
    }
    return out;
}

Vector<ChatMessageElement> splitSmileys(const ChatMessageElement& element, SmileyTable& smileys) {
    int budget = kMaxSmileysPerPiece;
    return splitSmileys(element, smileys, budget);
}

Vector<ChatMessageElement> splitSmileys(const ChatMessageElement& element, SmileyTable& smileys,
                                        int& budget) {
    Vector<ChatMessageElement> out;
    const String& text = element.text;
    // Codes are searched in the rest of the text, but judged by their neighbours in the whole of it.
    int restStart = 0;
    for (; budget > 0; --budget) {
        const String rest = text.substring(restStart);
        int index = -1;
        String code;
        const int at = smileys.findFirstSmiley(rest, index, code, [&](int position, const String& candidate) {
            return standsAsSmiley(text, restStart + position, candidate);
        });
        if (at < 0 || code.isEmpty()) {
            break;
        }
        if (at > 0) {
            out.push_back(textElement(rest.substring(0, at)));
        }
        ChatMessageElement smiley = textElement(code);
        smiley.smileyPath = smileys.getSmileyPath(index);
        out.push_back(std::move(smiley));
        restStart += at + code.length();
    }
    if (restStart < text.length()) {
        out.push_back(textElement(text.substring(restStart)));
    }
    return out;
}

Vector<ChatMessageElement> splitEmphasis(const String& text) {
    return EmphasisSplitter(text).run();
}

String htmlEscape(const String& text) {
    // The apostrophe as a number, which every HTML reader knows, unlike "&apos;".
    return replaceAll(xmlEscape(text), String(u"&apos;"), String(u"&#39;"));
}

bool cutsWord(const String& text, int at) {
    return at > 0 && at < text.length() && !separatesWords(lineTextUnit(text.charAt(at - 1))) &&
           !separatesWords(lineTextUnit(text.charAt(at)));
}

int shownLength(const String& text, int limit) {
    const int n = text.length();
    if (n <= limit) {
        return n;
    }
    if (limit <= 0) {
        return 0;
    }
    for (int at = limit; at > limit - limit / 4; --at) {
        if (separatesWords(lineTextUnit(text.charAt(at)))) {
            return at;
        }
    }
    // No break near the end: cut the word, but not a character in two.
    const char16_t last = text.charAt(limit - 1);
    const int cut = last >= 0xD800 && last <= 0xDBFF ? limit - 1 : limit;
    // Nor a link: the word goes to the rest whole, where it may show as one, unless it starts the text.
    int start = cut;
    while (start > 0 && !separatesWords(lineTextUnit(text.charAt(start - 1)))) {
        --start;
    }
    if (start == 0) {
        return cut;  // longer than a part
    }
    int end = cut;
    while (end < n && !separatesWords(lineTextUnit(text.charAt(end)))) {
        ++end;
    }
    // Isolates opened before the word do not count: a sentence of the program's puts one before a piece of a
    // peer's text, which may be an address. Cut before what may be a link, so that it shows whole.
    int from = start;
    while (from < end && opensIsolate(text.charAt(from))) {
        ++from;
    }
    const String word = lineText(text.substring(from, end));
    const int linkEnd = from + linkPartEnd(word, 0, word.length());
    if (cut >= linkEnd || !isLinkText(word, 0, linkEnd - from) || linkEnd - start > limit) {
        return cut;
    }
    // The part ends before the break in front of the word, which the rest then starts after; a break that
    // starts the text is the part, which shows more than nothing.
    return start - 1 > 0 ? start - 1 : start;
}

String reopenedIsolates(const String& text, int at) {
    std::vector<int> open;
    for (int i = 0; i < at; ++i) {
        const char16_t unit = text.charAt(i);
        if (opensIsolate(unit)) {
            open.push_back(i);
        } else if (unit == kPopDirectionalIsolate && !open.empty()) {
            open.pop_back();
        }
    }
    std::u16string units;
    for (const int i : open) {
        char16_t unit = text.charAt(i);
        if (unit == kFirstStrongIsolate) {
            const std::u16string_view after =
                std::u16string_view(text.units()).substr(static_cast<std::size_t>(i) + 1);
            unit = firstStrongDirection(after) == TextDirection::RightToLeft ? kRightToLeftIsolate
                                                                             : kLeftToRightIsolate;
        }
        units += unit;
    }
    return String(std::move(units));
}

TextPart nextPart(const HeldText& held, SmileyTable& smileys, int limit) {
    const String& text = held.text;
    const int shown = shownLength(text, limit);
    const String part = shown < text.length() ? text.substring(0, shown) : text;
    const WordCut cut{held.startsInWord, cutsWord(text, shown)};
    TextPart result;
    result.html =
        held.sentence ? sentenceToHtml(part, smileys, cut) : isolatedMessageToHtml(part, smileys, cut);
    if (shown < text.length()) {
        const int skip = separatesWords(lineTextUnit(text.charAt(shown))) ? 1 : 0;
        HeldText rest;
        rest.sentence = held.sentence;
        rest.startsInWord = cut.atEnd;
        rest.text = (held.sentence ? reopenedIsolates(text, shown) : String()) + text.substring(shown + skip);
        result.rest = std::move(rest);
    }
    return result;
}

String lineText(const String& text) {
    std::u16string units = text.units();
    for (char16_t& unit : units) {
        unit = lineTextUnit(unit);
    }
    return String(std::move(units));
}

String endedAtLineBreaks(const String& text) {
    std::u16string units;
    units.reserve(text.units().size());
    OpenDirectionMarks open;
    for (const char16_t unit : text.units()) {
        if (unit == u'\n' && !open.isEmpty()) {
            units += open.close();
        }
        open.read(unit);
        units += unit;
    }
    return String(std::move(units));
}

namespace {

/// The text a page lays out for a text: within one line (`lineText`), its marks ended at its line breaks and
/// its isolates balanced.
String laidOut(const String& text) {
    return balancedIsolates(endedAtLineBreaks(lineText(text)));
}

/// Emphasised runs of plain text as HTML, its line feeds as line breaks.
String emphasisHtml(const String& text) {
    String html;
    for (const ChatMessageElement& run : splitEmphasis(text)) {
        String h = replaceAll(htmlEscape(run.text), String(u"\n"), String(u"<br/>"));
        if (run.bold) {
            h = String(u"<b>") + h + String(u"</b>");
        }
        if (run.italic) {
            h = String(u"<i>") + h + String(u"</i>");
        }
        html += h;
    }
    return html;
}

/// The conversion of a laid-out text (`laidOut`) that starts at one of the levels given.
///
/// A link shows its address only where the marks before it lay it out in the order it reads: not reversed by
/// an override, and not where its own embedding would go past the depth limit, after which the levels around
/// it decide. Both follow the levels the page gives the marks, from each level the text may start at, and
/// from the direction each first-strong isolate of the sender's takes there. That is found on the text as the
/// page holds it, where a smiley's code is a picture and none of its letters: so the pictures are placed
/// first. A word that reads as an address and is no link (the marks before it, or the bound on links) shows
/// as typed, its smiley codes included, so that what the page holds does not hang on the links made.
String convert(const String& text, SmileyTable& smileys, Budget& budget, std::span<const int> levels,
               WordCut cut) {
    struct Piece {
        ChatMessageElement element;
        int at;
        Vector<ChatMessageElement> parts;  // a text piece's text and smileys
    };
    Vector<Piece> pieces;
    std::u16string shown = text.units();
    int at = 0;
    for (ChatMessageElement& element : splitLinks(text, cut)) {
        Piece piece{std::move(element), at, {}};
        at += piece.element.text.length();
        if (piece.element.link.isEmpty()) {
            piece.parts = splitSmileys(piece.element, smileys, budget.smileys);
            int partAt = piece.at;
            for (const ChatMessageElement& part : piece.parts) {
                if (!part.smileyPath.isEmpty()) {
                    std::fill_n(shown.begin() + partAt, part.text.length(), kObjectReplacement);
                }
                partAt += part.text.length();
            }
        }
        pieces.push_back(std::move(piece));
    }

    const std::vector<int> rightToLeft = rightToLeftFirstStrongIsolates(shown);
    auto nextRightToLeft = rightToLeft.begin();
    std::vector<OpenDirectionMarks> open;
    for (const int level : levels) {
        open.emplace_back(level);
    }
    String html;
    for (const Piece& piece : pieces) {
        // A link's own embedding, and the isolates of its pieces inside it, must take effect.
        const int levelsInside = piece.element.link.isEmpty() ? 0 : levelsInsideLink(piece.element.text);
        const bool inOrder = std::all_of(open.begin(), open.end(), [&](const OpenDirectionMarks& marks) {
            return !marks.reversesText() && marks.embedsLeftToRight(levelsInside);
        });
        const std::u16string& units = piece.element.text.units();
        for (std::size_t i = 0; i < units.size(); ++i) {
            const int position = piece.at + static_cast<int>(i);
            if (units[i] == kFirstStrongIsolate) {
                const bool isRightToLeft =
                    nextRightToLeft != rightToLeft.end() && *nextRightToLeft == position;
                nextRightToLeft += isRightToLeft ? 1 : 0;
                for (OpenDirectionMarks& marks : open) {
                    marks.readFirstStrongIsolate(isRightToLeft, position);
                }
            } else {
                for (OpenDirectionMarks& marks : open) {
                    marks.read(units[i], position);
                }
            }
        }
        if (!piece.element.link.isEmpty()) {
            if (inOrder && budget.links > 0) {
                --budget.links;
                // The target is escaped as the attribute value it is, so no quote in a word can end it. The
                // value is in double quotes: the page's reader decodes entities there, not in single-quoted
                // values.
                html += String(u"<a href=\"") + htmlEscape(piece.element.link) + String(u"\">") +
                        htmlEscape(laidOutLink(piece.element.text)) + String(u"</a>");
            } else {
                html += emphasisHtml(piece.element.text);
            }
            continue;
        }
        for (const ChatMessageElement& part : piece.parts) {
            if (!part.smileyPath.isEmpty()) {
                // The code the sender typed stays with the picture: a copy of the line gives it as text.
                html += String(u"<img src='") + htmlImageUrl(part.smileyPath) + String(u"' alt=\"") +
                        htmlEscape(part.text) + String(u"\"/>");
            } else {
                html += emphasisHtml(part.text);
            }
        }
    }
    return html;
}

}  // namespace

String messageToHtml(const String& text, SmileyTable& smileys) {
    Budget budget;
    return convert(laidOut(text), smileys, budget, kLineLevels, WordCut{});
}

String messageToHtml(const String& text) {
    return messageToHtml(text, SmileyTable::instance());
}

String isolatedMessageToHtml(const String& text, SmileyTable& smileys, WordCut cut) {
    Budget budget;
    String html(u"\u2068");
    html += convert(laidOut(text), smileys, budget, kIsolateLevels, cut);
    html += kPopDirectionalIsolate;
    return html;
}

String isolatedMessageToHtml(const String& text) {
    return isolatedMessageToHtml(text, SmileyTable::instance());
}

String sentenceToHtml(const String& sentence, SmileyTable& smileys, WordCut cut) {
    // The program's words stand at the sentence's outer level; each isolate opened there holds a piece of a
    // peer's text, up to the pop that ends it (the sentence's end, for a sentence cut inside a piece).
    Budget budget;
    String html;
    const int n = sentence.length();
    int wordsFrom = 0;
    while (wordsFrom < n) {
        int opening = wordsFrom;
        while (opening < n && !opensIsolate(sentence.charAt(opening))) {
            ++opening;
        }
        if (opening > wordsFrom) {
            const WordCut wordsCut{cut.atStart && wordsFrom == 0, cut.atEnd && opening == n};
            html += convert(laidOut(sentence.substring(wordsFrom, opening)), smileys, budget, kLineLevels,
                            wordsCut);
        }
        if (opening == n) {
            break;
        }
        int end = opening + 1;
        for (int depth = 1; end < n; ++end) {
            const char16_t unit = sentence.charAt(end);
            depth += opensIsolate(unit) ? 1 : (unit == kPopDirectionalIsolate ? -1 : 0);
            if (depth == 0) {
                break;
            }
        }
        const WordCut pieceCut{cut.atStart && opening == 0, cut.atEnd && end == n};
        // The program's first-strong isolate, or the one of its direction that opens it again in the rest of
        // a sentence cut in two.
        html += sentence.charAt(opening);
        html +=
            convert(laidOut(sentence.substring(opening + 1, end)), smileys, budget, kIsolateLevels, pieceCut);
        html += kPopDirectionalIsolate;
        wordsFrom = end + 1;
    }
    return html;
}

}  // namespace quorvalen
