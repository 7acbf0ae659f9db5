// Seeded runs of random sender texts on the page of a real chat window under openbox: each text an address or
// two among words, with direction marks (embeddings, overrides and isolates, unbalanced, and nested past the
// depth the page lays out), format characters and line breaks put in anywhere, written through every line the
// page writes (a message, one of the user's, a notice, a status, a notice about a contact, a room line, room
// events, an error line in a chat and a room, a "/me" line, a topic). After each line, measured from where Qt
// lays each character out: every link reads on the screen as the address it opens, and in a line that reads
// left to right the program's words read in the order it wrote them. Every failure names its seed, text and
// line (QUORVALEN_SEED=n reruns a seed).
#include "ChatPageOnScreen.h"
#include "ShownLinks.h"
#include "support/Screenshots.h"
#include "support/SeededRuns.h"

#include "app/ChatLines.h"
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

/// Random texts of a sender, from one seed.
class SenderTexts {
public:
    explicit SenderTexts(unsigned seed) : random_(seed) {}

    /// Words and addresses with marks, format characters and line breaks between and inside them.
    std::u16string text() {
        std::u16string text;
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
        return text;
    }

    /// A name: a word, with marks, format characters or a line break after it now and then.
    std::u16string name() {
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

    /// An address, now and then with a mark or format character inside it or a "." or "," after it.
    std::u16string address() {
        std::u16string address = pick(kAddresses);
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
};

const Line kLines[] = {
    {"message", [](ChatLines& lines, ChatView& view, const AvatarContact* avatar, const String& text,
                   const String& name) { lines.appendIncomingMessage(text, view, name, avatar); }},
    {"own message",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String&) {
         lines.appendOutgoingMessage(text, view, u"Me", u"me@example.org", {});
     }},
    {"notice", [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text,
                  const String&) { lines.appendInfoLine(text, view, 0x777777); }},
    {"status",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String& name) {
         lines.appendInfoSentence(ChatLines::statusSentence(name, text), view, 0);
     }},
    {"online",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String&, const String& name) {
         lines.appendInfoSentence(isolatedName(firstWord(name)) + String(u" is online"), view, 0x777777);
     }},
    {"room line",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String& name) {
         lines.appendRoomLine(text, name, view, u"[10:01]", 0x808080, 0x0000c0, 0x000000, false);
     }},
    {"joined", [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text,
                  const String& name) { lines.appendRoomEvent(name, ChatLines::Joined, view, text); }},
    {"nick change",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String& name) {
         lines.appendRoomEvent(name, ChatLines::NickChanged, view, text);
     }},
    {"error",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String&) {
         lines.appendInfoSentence(lines.errorSentence(text, u"406"), view, 0xC00000);
     }},
    {"room error",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String&) {
         lines.appendRoomSentence(lines.errorSentence(text, u"406"), view, u"[10:02]", 0xC00000, 0xC00000,
                                  0xC00000, false);
     }},
    {"/me",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String& name) {
         lines.appendRoomSentence(ChatLines::actionSentence(name, text), view, u"[10:03]", 0x0000c0, 0x0000c0,
                                  0x0000c0, false, text);
     }},
    {"topic",
     [](ChatLines& lines, ChatView& view, const AvatarContact*, const String& text, const String& name) {
         lines.appendRoomSentence(lines.topicSentence(name, text), view, u"[10:04]", 0x4646a0, 0x4646a0,
                                  0x4646a0, true);
     }},
};

class ChatPageSeededLinksTest : public ::testing::Test, protected pagetest::ChatOnScreen {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openChat(Rect{40, 30, 1240, 700})); }
    void TearDown() override { closeChat(); }

    /// What the line in the block shows otherwise than written: a link that reads otherwise than the address
    /// it opens, or the program's words out of order in a line that reads left to right. Empty when none.
    static std::string faultOf(const QTextBlock& block) {
        for (const pagetest::ShownLink& link : pagetest::linksOf(block)) {
            if (pagetest::addressOf(link.reads) != link.href) {
                return "a link reads \"" + link.reads.toStdString() + "\" and opens \"" +
                       link.href.toStdString() + "\"";
            }
        }
        if (block.textDirection() == Qt::LeftToRight) {
            const pagetest::ProgramWords words = pagetest::programWordsOf(block);
            if (words.shown != words.written) {
                return "the program's words \"" + words.written.toStdString() + "\" read \"" +
                       words.shown.toStdString() + "\"";
            }
        }
        return {};
    }
};

TEST_F(ChatPageSeededLinksTest, SeededSenderTextsShowEveryLinkAsTheAddressItOpens) {
    int links = 0;
    for (const unsigned seed : testsupport::seedsToRun(2)) {
        SenderTexts texts(seed);
        ChatLines lines = chatLines();
        for (int t = 0; t < kTexts; ++t) {
            const std::u16string text = texts.text();
            const std::u16string name = texts.name();
            // Each text on a page of its own, which shows the lines it was written through.
            page()->clear();
            for (const Line& line : kLines) {
                const int from = page()->document()->lastBlock().blockNumber();
                line.write(lines, *view, &annAvatar, String(text), String(name));
                QCoreApplication::processEvents();
                for (QTextBlock block = page()->document()->findBlockByNumber(from); block.isValid();
                     block = block.next()) {
                    if (!PageSelection::showsText(*page()->document(), block)) {
                        continue;
                    }
                    links += static_cast<int>(pagetest::linksOf(block).size());
                    const std::string fault = faultOf(block);
                    if (!fault.empty()) {
                        testsupport::saveScreenshot(
                            window(), QStringLiteral("chat_page_seeded_links_seed_%1_faulty").arg(seed));
                        FAIL() << "seed " << seed << " text " << t << " (" << escaped(text) << ", name "
                               << escaped(name) << "), as a " << line.name << " line: " << fault;
                    }
                }
            }
        }
        EXPECT_FALSE(
            testsupport::saveScreenshot(window(), QStringLiteral("chat_page_seeded_links_seed_%1").arg(seed))
                .isNull());
    }
    EXPECT_GT(links, 0) << "no text showed a link";
}

}  // namespace
}  // namespace quorvalen
