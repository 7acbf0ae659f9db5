#include "app/MessageHtml.h"

#include "app/WordCharacters.h"
#include "base/BidiIsolation.h"
#include "base/OpenDirectionMarks.h"
#include "base/TextUtils.h"
#include "base/XmlEscape.h"
#include "data/HtmlTemplate.h"
#include "data/SmileyTable.h"

#include <algorithm>

namespace quorvalen {

namespace {

constexpr int kMaxSmileysPerPiece = 20;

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

Vector<ChatMessageElement> splitLinks(const String& text) {
    Vector<ChatMessageElement> out;
    const int n = text.length();
    int rest = 0;  // the end of the last link word
    for (int at = 0; at < n;) {
        const char16_t c = text.charAt(at);
        if (c == u' ' || c == u'\n') {
            ++at;
            continue;
        }
        int end = at;
        while (end < n && text.charAt(end) != u' ' && text.charAt(end) != u'\n') {
            ++end;
        }
        // What a link shows must be the address it opens: it ends at a direction mark.
        int linkEnd = at;
        while (linkEnd < end && !isDirectionMark(text.charAt(linkEnd))) {
            ++linkEnd;
        }
        const String word = text.substring(at, linkEnd);
        const String lower = word.toLowerCase();
        const bool web = lower.startsWith(String(u"http://")) || lower.startsWith(String(u"https://"));
        const bool room = lower.indexOf(String(u"@conference.")) >= 0;
        if (web || room || lower.startsWith(String(u"www."))) {
            if (at > rest) {
                out.push_back(textElement(text.substring(rest, at)));
            }
            ChatMessageElement link = textElement(word);
            link.link = word;
            if (word.endsWith(String(u".")) || word.endsWith(String(u","))) {
                link.link = word.substring(0, word.length() - 1);
            }
            if (!web) {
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

int shownLength(const String& text, int limit) {
    const int n = text.length();
    if (n <= limit) {
        return n;
    }
    if (limit <= 0) {
        return 0;
    }
    for (int at = limit; at > limit - limit / 4; --at) {
        const char16_t c = text.charAt(at);
        if (c == u'\n' || c == u' ') {
            return at;
        }
    }
    // No break near the end: cut the word, but not a character in two.
    const char16_t last = text.charAt(limit - 1);
    return last >= 0xD800 && last <= 0xDBFF ? limit - 1 : limit;
}

String lineText(const String& text) {
    std::u16string units = text.units();
    for (char16_t& unit : units) {
        if (unit == 0x2029) {
            unit = u'\n';
        } else if (unit == 0xFDD0 || unit == 0xFDD1) {
            unit = 0xFFFD;
        }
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

String messageToHtml(const String& rawText, SmileyTable& smileys) {
    const String text = lineText(rawText);
    String html;
    int smileysLeft = kMaxSmileysPerMessage;
    int linksLeft = kMaxLinksPerMessage;
    // The marks open where each piece starts: a link laid out reversed by an override of the text before it
    // would show another address than it opens, and stays text.
    OpenDirectionMarks open;
    for (ChatMessageElement& piece : splitLinks(text)) {
        const bool reversed = open.reversesText();
        for (const char16_t unit : piece.text.units()) {
            open.read(unit);
        }
        if (!piece.link.isEmpty() && linksLeft > 0 && !reversed) {
            --linksLeft;
            // The target is escaped as the attribute value it is, so no quote in a word can end it. The value
            // is in double quotes: the page's reader decodes entities there, not in single-quoted values.
            html += String(u"<a href=\"") + htmlEscape(piece.link) + String(u"\">") + htmlEscape(piece.text) +
                    String(u"</a>");
            continue;
        }
        piece.link = String();
        for (const ChatMessageElement& part : splitSmileys(piece, smileys, smileysLeft)) {
            if (!part.smileyPath.isEmpty()) {
                // The code the sender typed stays with the picture: a copy of the line gives it as text.
                html += String(u"<img src='") + htmlImageUrl(part.smileyPath) + String(u"' alt=\"") +
                        htmlEscape(part.text) + String(u"\"/>");
                continue;
            }
            for (const ChatMessageElement& run : splitEmphasis(part.text)) {
                String h = replaceAll(htmlEscape(run.text), String(u"\n"), String(u"<br/>"));
                if (run.bold) {
                    h = String(u"<b>") + h + String(u"</b>");
                }
                if (run.italic) {
                    h = String(u"<i>") + h + String(u"</i>");
                }
                html += h;
            }
        }
    }
    return html;
}

String messageToHtml(const String& text) {
    return messageToHtml(text, SmileyTable::instance());
}

String isolatedMessageToHtml(const String& text, SmileyTable& smileys) {
    String html(u"\u2068");
    html += messageToHtml(balancedIsolates(endedAtLineBreaks(lineText(text))), smileys);
    html += kPopDirectionalIsolate;
    return html;
}

String isolatedMessageToHtml(const String& text) {
    return isolatedMessageToHtml(text, SmileyTable::instance());
}

}  // namespace quorvalen
