// Seeded runs of random sender texts on the page of a real chat window under openbox: each text an address or
// two among words, with direction marks (embeddings, overrides and isolates, unbalanced, and nested past the
// depth the page lays out), format characters and line breaks put in anywhere; addresses with Hebrew and
// Arabic letters, ASCII and Arabic-Indic digits in their hosts and paths; now and then a text or a name
// longer than the part a page shows at once (words, a word before an address longer than a part, one long
// word, a text in Arabic). Each is written through every line the page writes (a message, one of the user's,
// a notice, a status, a notice about a contact, a room line, room events, an error line in a chat and a room,
// a
// "/me" line, a topic), and "more" is clicked until none is left. After each line, measured from where Qt
// lays each character out, in every part: every link reads on the screen as the address it opens, the pieces
// of the address in the order it names them, and in a line that reads left to right the program's words read
// in the order it wrote them; and the parts together are the line. Every failure names its seed, text and
// line (QUORVALEN_SEED=n reruns a seed); a seed reports the first fault of each kind it finds.
#include "ChatPageOnScreen.h"
#include "ShownLinks.h"
#include "support/Screenshots.h"
#include "support/SeededRuns.h"

#include "app/ChatLines.h"
#include "app/MessageHtml.h"
#include "base/BidiIsolation.h"
#include "base/TextUtils.h"
#include "platform/QtText.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

/// Texts in one seed's run, each written through every line.
constexpr int kTexts = 6;

const char16_t* const kAddresses[] = {
    u"https://evil.example/moc.elgoog.www",
    u"https://example.org/path?q=1&r=2",
    u"www.example.org/a/b",
    u"talk@conference.example.org",
    u"HTTP://Example.org/A",
    u"http://x.org/'b",
};
/// Embeddings, overrides, their pop, isolates and theirs.
const char16_t* const kMarks[] = {u"\u202A", u"\u202B", u"\u202C", u"\u202D", u"\u202E",
                                  u"\u2066", u"\u2067", u"\u2068", u"\u2069"};
/// Marks that open: a run of them nests past the depth the page lays out.
const char16_t* const kOpeningMarks[] = {u"\u202A", u"\u202B", u"\u202D", u"\u202E",
                                         u"\u2066", u"\u2067", u"\u2068"};
/// Format characters (a soft hyphen, zero-width ones, joiners, a byte order mark, the implicit marks, a tag,
/// a number sign that shows) and other default-ignorable code points (a variation selector, a Hangul filler).
const char16_t* const kFormatCharacters[] = {u"\u00AD", u"\u200B", u"\u200C",     u"\u200D", u"\u2060",
                                             u"\uFEFF", u"\u061C", u"\u200E",     u"\u200F", u"\u180E",
                                             u"\uFE0F", u"\u3164", u"\U000E0041", u"\u0600", u"\u034F"};
/// Line feeds, paragraph and line separators, carriage returns, a next line, an information separator and a
/// vertical tab.
const char16_t* const kLineBreaks[] = {u"\n",     u"\u2029", u"\r\n",   u"\r",
                                       u"\u0085", u"\u001C", u"\u2028", u"\u000B"};

/// Letters of Hebrew and Arabic, and Arabic-Indic digits.
constexpr char16_t kHebrewFirst = 0x05D0;
constexpr int kHebrewLetters = 27;
constexpr char16_t kArabicFirst = 0x0627;
constexpr int kArabicLetters = 20;
constexpr char16_t kArabicIndicZero = 0x0660;

/// Random texts of a sender, from one seed.
class SenderTexts {
public:
    explicit SenderTexts(unsigned seed) : random_(seed) {}

    /// Words and addresses with marks, format characters and line breaks between and inside them; one in
    /// three longer than a part.
    std::u16string text() {
        std::u16string text = below(3) == 0 ? longerThanAPart() : std::u16string();
        const bool openAtTheEnd = !text.empty() && below(2) == 0;
        const int pieces = 3 + below(7);
        bool address = false;
        for (int i = 0; i < pieces || !address; ++i) {
            const int kind = below(12);
            if (kind < 3 || (i >= pieces && !address)) {
                text += this->address();
                address = true;
            } else if (kind < 6) {
                text += word();
            } else if (kind < 8) {
                for (int n = 1 + below(3); n > 0; --n) {
                    text += pick(kMarks);
                }
            } else if (kind < 9) {
                text += pick(kFormatCharacters);
            } else if (kind < 10) {
                text += pick(kLineBreaks);
            } else if (kind < 11) {
                text += deep();
            } else {
                text += word() + pick(kMarks) + word();
            }
            const int separator = below(10);
            text += separator < 7 ? u" " : separator < 9 ? u"" : pick(kLineBreaks);
        }
        if (openAtTheEnd) {
            // An override or embedding left open at the end of a long text, past the cut.
            text += below(2) == 0 ? u"\u202E" : u"\u202B";
        }
        return text;
    }

    /// A name: a word, with marks, format characters or a line break after it now and then; one in six
    /// longer than a part, with a mark after it.
    std::u16string name() {
        if (below(6) == 0) {
            return std::u16string(static_cast<std::size_t>(kShownMessageLength + below(100)), u'N') +
                   pick(kMarks);
        }
        std::u16string name = word();
        for (int n = below(3); n > 0; --n) {
            const int kind = below(3);
            name += kind == 0 ? pick(kMarks) : kind == 1 ? pick(kFormatCharacters) : pick(kLineBreaks);
            name += below(2) == 0 ? word() : std::u16string();
        }
        return name;
    }

private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    template <std::size_t N>
    std::u16string pick(const char16_t* const (&from)[N]) {
        return from[below(static_cast<int>(N))];
    }

    std::u16string word() {
        std::u16string word;
        for (int n = 1 + below(8); n > 0; --n) {
            word += static_cast<char16_t>(u'a' + below(26));
        }
        return word;
    }

    /// A piece of an address: Latin letters, Hebrew or Arabic letters (one or a word), ASCII or Arabic-Indic
    /// digits, or Hebrew letters and digits together.
    std::u16string addressPiece() {
        std::u16string piece;
        const int kind = below(8);
        const int length = below(2) == 0 ? 1 : 2 + below(5);
        for (int i = 0; i < length; ++i) {
            switch (kind) {
                case 0:
                case 1:
                    piece += static_cast<char16_t>(u'a' + below(26));
                    break;
                case 2:
                    piece += static_cast<char16_t>(kHebrewFirst + below(kHebrewLetters));
                    break;
                case 3:
                    piece += static_cast<char16_t>(kArabicFirst + below(kArabicLetters));
                    break;
                case 4:
                    piece += static_cast<char16_t>(u'0' + below(10));
                    break;
                case 5:
                    piece += static_cast<char16_t>(kArabicIndicZero + below(10));
                    break;
                default:
                    piece += below(2) == 0 ? static_cast<char16_t>(kHebrewFirst + below(kHebrewLetters))
                                           : static_cast<char16_t>(u'0' + below(10));
                    break;
            }
        }
        return piece;
    }

    /// An address whose host and path hold pieces of Hebrew, Arabic and digits among Latin ones.
    std::u16string rightToLeftAddress() {
        const char16_t* const schemes[] = {u"https://", u"http://", u"www.", u"HTTPS://"};
        std::u16string address = pick(schemes);
        for (int n = 1 + below(4); n > 0; --n) {
            address += addressPiece() + u".";
        }
        address += below(2) == 0 ? u"example" : addressPiece();
        for (int n = below(4); n > 0; --n) {
            address += u"/" + addressPiece();
        }
        if (below(4) == 0) {
            address +=
                u"?" + addressPiece() + u"=" + addressPiece() + u"&" + addressPiece() + u"=" + addressPiece();
        }
        if (below(5) == 0) {
            address += u"#" + addressPiece();
        }
        if (below(5) == 0) {
            address += u"/";
        }
        return address;
    }

    /// A text longer than a part: words across the cut, a word before an address longer than a part, one
    /// long word, or words of Arabic.
    std::u16string longerThanAPart() {
        const int length = kShownMessageLength - 150 + below(400);
        std::u16string text;
        switch (below(4)) {
            case 0:
                while (static_cast<int>(text.size()) < length) {
                    text += word() + u" ";
                }
                break;
            case 1:
                text = word() + u" " + (below(2) == 0 ? rightToLeftAddress() : pick(kAddresses)) + u"/";
                text += std::u16string(static_cast<std::size_t>(length), u'a');
                break;
            case 2:
                text = std::u16string(static_cast<std::size_t>(length), u'z');
                break;
            default:
                while (static_cast<int>(text.size()) < length) {
                    for (int n = 2 + below(5); n > 0; --n) {
                        text += static_cast<char16_t>(kArabicFirst + below(kArabicLetters));
                    }
                    text += u" ";
                }
                break;
        }
        return text + u" ";
    }

    /// An address, now and then with a mark or format character inside it or a "." or "," after it.
    std::u16string address() {
        std::u16string address = below(2) == 0 ? rightToLeftAddress() : pick(kAddresses);
        if (below(3) == 0) {
            const auto at = static_cast<std::size_t>(1 + below(static_cast<int>(address.size()) - 1));
            address.insert(at, below(2) == 0 ? pick(kMarks) : pick(kFormatCharacters));
        }
        if (below(4) == 0) {
            address += below(2) == 0 ? u"." : u",";
        }
        return address;
    }

    /// 60 to 90 marks that open, deeper than the page lays out.
    std::u16string deep() {
        std::u16string marks;
        for (int n = 60 + below(31); n > 0; --n) {
            marks += pick(kOpeningMarks);
        }
        return marks;
    }

    std::mt19937 random_;
};

/// A text as the log shows it: ASCII as it is, every other unit as \uXXXX.
std::string escaped(const std::u16string& text) {
    std::ostringstream out;
    for (const char16_t unit : text) {
        if (unit >= 0x20 && unit < 0x7F) {
            out << static_cast<char>(unit);
        } else {
            out << "\\u" << std::hex << std::uppercase << static_cast<int>(unit) << std::dec;
        }
    }
    return out.str();
}

/// One line the page writes, of a sender's text and name.
struct Line {
    const char* name;
    std::function<void(ChatLines&, ChatView&, const AvatarContact*, const String& text, const String& name)>
        write;
    /// What the line shows of the text and name, with the program's words: its parts together show that.
    std::function<std::u16string(const std::u16string& text, const std::u16string& name)> shows;
    /// The program's words in the line, outside the pieces of the sender's text (white space left out).
    const char16_t* words;
    /// Whether the line starts with the time it was written at, "[hh:mm]", which is left out of the checks.
    bool stampedNow = false;
};

std::u16string first(const std::u16string& name) {
    return firstWord(String(name)).units();
}

const Line kLines[] = {
    {"message",
     [](ChatLines& lines, ChatView& view, const AvatarContact* avatar, const String& text,
        const String& name) { lines.appendIncomingMessage(text, view, name, avatar); },
     [](const std::u16string& text, const std::u16string& name) { return first(name) + u":" + text; }, u":"},
    {"own message",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String&) {
         lines.appendOutgoingMessage(text, view, u"Me", u"me@example.org", {});
     },
     [](const std::u16string& text, const std::u16string&) { return u"Me:" + text; }, u":"},
    {"notice",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String&) {
         lines.appendInfoLine(text, view, 0x777777);
     },
     [](const std::u16string& text, const std::u16string&) { return text; }, u""},
    {"status",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String& name) {
         lines.appendInfoSentence(ChatLines::statusSentence(name, text), view, 0);
     },
     [](const std::u16string& text, const std::u16string& name) { return first(name) + u":" + text; }, u":"},
    {"online",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String&, const String& name) {
         lines.appendInfoSentence(isolatedName(firstWord(name)) + String(u" is online"), view, 0x777777);
     },
     [](const std::u16string&, const std::u16string& name) { return first(name) + u"isonline"; },
     u"isonline"},
    {"room line",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String& name) {
         lines.appendRoomLine(text, name, view, u"[10:01]", 0x808080, 0x0000c0, 0x000000, false);
     },
     [](const std::u16string& text, const std::u16string& name) { return u"[10:01]" + name + text; },
     u"[10:01]"},
    {"joined",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String& name) {
         lines.appendRoomEvent(name, ChatLines::Joined, view, text);
     },
     [](const std::u16string& text, const std::u16string& name) {
         return name + u"hasjoined(" + text + u")";
     },
     u"hasjoined()", true},
    {"nick change",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String& name) {
         lines.appendRoomEvent(name, ChatLines::NickChanged, view, text);
     },
     [](const std::u16string& text, const std::u16string& name) { return name + u"isnowknownas" + text; },
     u"isnowknownas", true},
    {"error",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String&) {
         lines.appendInfoSentence(lines.errorSentence(text, u"406"), view, 0xC00000);
     },
     [](const std::u16string& text, const std::u16string&) { return text + u"[Error406]"; }, u"[Error]"},
    {"room error",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String&) {
         lines.appendRoomSentence(lines.errorSentence(text, u"406"), view, u"[10:02]", 0xC00000, 0xC00000,
                                  0xC00000, false);
     },
     [](const std::u16string& text, const std::u16string&) { return u"[10:02]" + text + u"[Error406]"; },
     u"[10:02][Error]"},
    {"/me",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String& name) {
         lines.appendRoomSentence(ChatLines::actionSentence(name, text), view, u"[10:03]", 0x0000c0, 0x0000c0,
                                  0x0000c0, false, text);
     },
     [](const std::u16string& text, const std::u16string& name) { return u"[10:03]*" + name + text; },
     u"[10:03]*"},
    {"topic",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String& name) {
         lines.appendRoomSentence(lines.topicSentence(name, text), view, u"[10:04]", 0x4646a0, 0x4646a0,
                                  0x4646a0, true);
     },
     [](const std::u16string& text, const std::u16string& name) {
         return u"[10:04]" + name + u"hassetthetopicto:" + text;
     },
     u"[10:04]hassetthetopicto:"},
};

/// What a page holds of a text as the parts of a line show it: without white space, control characters and
/// the marks that lay it out.
QString withoutSpacesAndMarks(const QString& text) {
    QString kept;
    for (const QChar c : text) {
        if (!c.isSpace() && c.category() != QChar::Other_Format && c.category() != QChar::Other_Control &&
            c != QChar::ObjectReplacementCharacter) {
            kept += c;
        }
    }
    return kept;
}

/// The text the block holds, a picture as the code it stands for, the page's "more" links left out.
QString heldText(const QTextBlock& block) {
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (format.anchorHref().startsWith(pagetest::kMoreScheme)) {
            continue;
        }
        text +=
            format.isImageFormat() ? format.stringProperty(QTextFormat::ImageAltText) : it.fragment().text();
    }
    return text;
}

class ChatPageSeededLinksTest : public ::testing::Test, protected pagetest::ChatOnScreen {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openChat(Rect{40, 30, 1240, 700})); }
    void TearDown() override { closeChat(); }

    /// A link of the part of a line in the block that reads otherwise than the address it opens; empty when
    /// none.
    static std::string linkFaultOf(const QTextBlock& block) {
        for (const pagetest::ShownLink& link : pagetest::linksOf(block)) {
            if (const std::string fault = pagetest::faultOf(link); !fault.empty()) {
                return fault;
            }
        }
        return {};
    }

    /// The program's words out of order in the part of a line in the block, where it reads left to right;
    /// empty when they read in order.
    static std::string wordsFaultOf(const QTextBlock& block) {
        if (block.textDirection() == Qt::LeftToRight) {
            const pagetest::ProgramWords words = pagetest::programWordsOf(block);
            if (words.shown != words.written) {
                return "the program's words \"" + words.written.toStdString() + "\" read \"" +
                       words.shown.toStdString() + "\"";
            }
        }
        return {};
    }

    /// Clicks every "more" of the line from the block numbered from on, as a reader does, until none is left;
    /// what is wrong when one is left after as many clicks as the longest text has parts.
    std::string showWhole(int from) {
        for (int clicks = 0; clicks < 6; ++clicks) {
            const QString more = pagetest::moreLinkFrom(page()->document()->findBlockByNumber(from));
            if (more.isEmpty()) {
                return {};
            }
            page()->openUrl(fromQString(more));
            QCoreApplication::processEvents();
        }
        return "\"more\" is still there after 6 clicks";
    }
};

TEST_F(ChatPageSeededLinksTest, SeededSenderTextsShowEveryLinkAsTheAddressItOpens) {
    int links = 0;
    int parts = 0;
    for (const unsigned seed : testsupport::seedsToRun(2)) {
        SenderTexts texts(seed);
        ChatLines lines = chatLines();
        // The first fault of each kind the seed finds: a link, the program's words, "more", the parts.
        std::set<std::string> found;
        for (int t = 0; t < kTexts; ++t) {
            const std::u16string text = texts.text();
            const std::u16string name = texts.name();
            const auto report = [&](const char* kind, const Line& line, const std::string& fault) {
                if (found.insert(kind).second) {
                    testsupport::saveScreenshot(
                        window(),
                        QStringLiteral("chat_page_seeded_links_seed_%1_faulty_%2").arg(seed).arg(kind));
                    ADD_FAILURE() << "seed " << seed << " text " << t << " (" << escaped(text).substr(0, 600)
                                  << ", name " << escaped(name).substr(0, 200) << "), as a " << line.name
                                  << " line: " << fault;
                }
            };
            // Each text on a page of its own, which shows the lines it was written through.
            page()->clear();
            for (const Line& line : kLines) {
                const int from = page()->document()->lastBlock().blockNumber();
                line.write(lines, *view, &annAvatar, String(text), String(name));
                QCoreApplication::processEvents();
                const std::string more = showWhole(from);
                if (!more.empty()) {
                    report("more", line, more);
                }
                QString held;
                QString words;
                for (QTextBlock block = page()->document()->findBlockByNumber(from); block.isValid();
                     block = block.next()) {
                    if (!PageSelection::showsText(*page()->document(), block)) {
                        continue;
                    }
                    ++parts;
                    held += heldText(block);
                    words += pagetest::programWordsOf(block).written;
                    links += static_cast<int>(pagetest::linksOf(block).size());
                    if (const std::string fault = linkFaultOf(block); !fault.empty()) {
                        report("link", line, fault);
                    }
                    if (const std::string fault = wordsFaultOf(block); !fault.empty()) {
                        report("words", line, fault);
                    }
                }
                // The parts together are the line: nothing of it lost, shown twice or out of order; and the
                // program's words stand outside the sender's pieces in every part, none of them taken into
                // one.
                held = withoutSpacesAndMarks(held);
                if (line.stampedNow) {
                    held = held.mid(held.indexOf(QLatin1Char(']')) + 1);
                    words = words.mid(words.indexOf(QLatin1Char(']')) + 1);
                }
                if (more.empty() && words != QString::fromStdU16String(line.words)) {
                    report("words", line,
                           "the program's words outside the sender's pieces are \"" + words.toStdString() +
                               "\", not \"" + QString::fromStdU16String(line.words).toStdString() + "\"");
                }
                const QString whole =
                    withoutSpacesAndMarks(QString::fromStdU16String(line.shows(text, name)));
                if (more.empty() && held != whole) {
                    int same = 0;
                    while (same < held.size() && same < whole.size() && held.at(same) == whole.at(same)) {
                        ++same;
                    }
                    report("parts", line,
                           "the parts together hold " + std::to_string(held.size()) + " characters, not " +
                               std::to_string(whole.size()) + ", and differ from the line at " +
                               std::to_string(same));
                }
            }
        }
        EXPECT_FALSE(
            testsupport::saveScreenshot(window(), QStringLiteral("chat_page_seeded_links_seed_%1").arg(seed))
                .isNull());
    }
    EXPECT_GT(links, 0) << "no text showed a link";
    EXPECT_GT(parts, 0);
}

}  // namespace
}  // namespace quorvalen
