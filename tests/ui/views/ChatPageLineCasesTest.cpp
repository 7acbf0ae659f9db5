// Every kind of line a chat page writes (a message, one of the user's, a notice, a status, a room line and a
// room event, an error line, a "/me" line, a topic, the rest behind "more"), written with a peer's text that
// once showed a link other than it opened or reordered the program's words, on the page of a real chat window
// under openbox: how each link reads on the screen against the address it opens (its pieces in the order the
// address names them), how the program's words read, and the line's direction, measured from where Qt lays
// each character out; for a line longer than a part, in every part, "more" clicked until none is left, and
// the parts together are the line.
#include "ChatPageOnScreen.h"
#include "ShownLinks.h"
#include "support/Screenshots.h"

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
#include <ostream>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

const std::u16string kArabicNick = u"\u0645\u0631\u064A\u0645";

std::u16string repeated(const std::u16string& units, int times) {
    std::u16string text;
    for (int i = 0; i < times; ++i) {
        text += units;
    }
    return text;
}

/// Writes one kind of line through the program's line writer, a message with the contact's picture.
using LineWriter = std::function<void(ChatLines&, ChatView&, const AvatarContact*)>;

struct LineCase {
    const char* name;
    LineWriter write;
    /// The addresses the line's links open, in order.
    std::vector<std::string> links;
    /// Words of the program's the line holds, as written (white space and marks left out); the program's
    /// words read on the screen in the order they are written.
    std::string programWords;
    Qt::LayoutDirection direction;
    /// For a line longer than a part: what its parts show together, the sender's or program's words and the
    /// peer's text (white space and marks left out).
    std::u16string whole = {};
};

LineWriter message(std::u16string text, std::u16string name = u"Bob") {
    return [text, name](ChatLines& lines, ChatView& view, const AvatarContact* avatar) {
        lines.appendIncomingMessage(String(text), view, String(name), avatar);
    };
}

LineWriter ownMessage(std::u16string text) {
    return [text](ChatLines& lines, ChatView& view, const AvatarContact*) {
        lines.appendOutgoingMessage(String(text), view, u"Me", u"me@example.org", {});
    };
}

LineWriter roomLine(std::u16string text) {
    return [text](ChatLines& lines, ChatView& view, const AvatarContact*) {
        lines.appendRoomLine(String(text), u"bob", view, u"[10:01]", 0x808080, 0x0000c0, 0x000000, false);
    };
}

LineWriter roomEvent(int kind, std::u16string extra) {
    return [kind, extra](ChatLines& lines, ChatView& view, const AvatarContact*) {
        lines.appendRoomEvent(u"bob", kind, view, String(extra));
    };
}

LineWriter notice(std::u16string sentence) {
    return [sentence](ChatLines& lines, ChatView& view, const AvatarContact*) {
        lines.appendInfoSentence(String(sentence), view, 0);
    };
}

/// A line of the program's words about a contact, "%s" standing for the contact's name, as a chat's first
/// line says them.
LineWriter aboutContact(const char16_t* words, std::u16string name) {
    return [words, name](ChatLines& lines, ChatView& view, const AvatarContact*) {
        lines.appendInfoSentence(
            replaceAll(String(words), String(u"%s"), isolatedName(firstWord(String(name)))), view, 0x777777);
    };
}

LineWriter errorLine(std::u16string text, bool room) {
    return [text, room](ChatLines& lines, ChatView& view, const AvatarContact*) {
        const String sentence = lines.errorSentence(String(text), u"406");
        if (room) {
            lines.appendRoomSentence(sentence, view, u"[10:02]", 0xC00000, 0xC00000, 0xC00000, false);
        } else {
            lines.appendInfoSentence(sentence, view, 0xC00000);
        }
    };
}

LineWriter roomSentence(std::function<String(ChatLines&)> sentence, std::u16string message = {}) {
    return [sentence, message](ChatLines& lines, ChatView& view, const AvatarContact*) {
        lines.appendRoomSentence(sentence(lines), view, u"[10:03]", 0x0000c0, 0x0000c0, 0x0000c0, false,
                                 String(message));
    };
}

/// A long message: words up to near the length a page shows at once, then what follows.
LineWriter longMessage(std::u16string after) {
    return message(std::u16string(kShownMessageLength - 20, u'w') + u" " + after);
}

/// A word, then an address longer than a part, then a word.
const std::u16string kWordBeforeALongAddress =
    u"hello https://example.org/" + std::u16string(4200, u'a') + u" end";
/// Words longer than a part, then what follows.
std::u16string longerThanAPart(std::u16string after) {
    return repeated(u"word ", 808) + after;
}
const std::u16string kArabicWords = repeated(u"\u0645\u0631\u0641\u0648\u0636 ", 810);
const std::u16string kLongName = std::u16string(4001, u'F') + u"\u202E";

const LineCase kCases[] = {
    // Overrides and embeddings nested past the depth the page lays out.
    {"message_marks_past_the_depth",
     message(u"x " + repeated(u"\u202E\u202A", 80) + u" https://evil.example/moc.elgoog.www after"),
     {},
     ":",
     Qt::LeftToRight},
    // Format characters in an address end its link.
    {"message_format_characters",
     message(u"https://example.org/\u00ADsoft and https://example.org/\u2060wj\uFEFFbom"),
     {"https://example.org/", "https://example.org/"},
     ":",
     Qt::LeftToRight},
    // A status that is an address.
    {"status_address",
     notice(ChatLines::statusSentence(u"Bob", u"https://example.org/status").units()),
     {"https://example.org/status"},
     ":",
     Qt::LeftToRight},
    // Names with a line break before an override.
    {"online_name_paragraph_separator",
     aboutContact(u"%s is online", u"Mallory\u2029\u202E"),
     {},
     "isonline",
     Qt::LeftToRight},
    {"online_name_line_feed", aboutContact(u"%s is online", u"Zed\n\u202E"), {}, "isonline", Qt::LeftToRight},
    {"room_event_name_line_feed",
     [](ChatLines& lines, ChatView& view, const AvatarContact*) {
         lines.appendRoomEvent(u"Quux\n\u202E", ChatLines::Joined, view, {});
     },
     {},
     "hasjoined",
     Qt::LeftToRight},
    // Error lines.
    {"error_override", errorLine(u"[x] refused\u202E", false), {}, "[Error]", Qt::LeftToRight},
    {"error_bounced_override", errorLine(u"[hi\u202E] there", false), {}, "[Error]", Qt::LeftToRight},
    {"error_arabic", errorLine(u"\u0645\u0631\u0641\u0648\u0636", false), {}, "[Error]", Qt::LeftToRight},
    {"room_error_override", errorLine(u"refused\u202E", true), {}, "[10:02][Error]", Qt::LeftToRight},
    // "/me" lines and topics of a nick in Arabic.
    {"me_arabic_nick",
     roomSentence(
         [](ChatLines&) {
             return ChatLines::actionSentence(String(kArabicNick), u"waves from the arabic nick");
         },
         u"waves from the arabic nick"),
     {},
     "[10:03]*",
     Qt::LeftToRight},
    {"topic_arabic_nick",
     roomSentence(
         [](ChatLines& lines) { return lines.topicSentence(String(kArabicNick), u"plans for today"); }),
     {},
     "[10:03]hassetthetopicto:",
     Qt::LeftToRight},
    {"topic_link",
     roomSentence([](ChatLines& lines) { return lines.topicSentence(u"bob", u"www.example.org"); }),
     {"http://www.example.org"},
     "[10:03]hassetthetopicto:",
     Qt::LeftToRight},
    // A link among right-to-left text reads as its address, the "/" at its end too.
    {"message_hebrew_link",
     message(u"\u05E9\u05DC\u05D5\u05DD https://example.org/ \u05E2\u05D5\u05DC\u05DD"),
     {"https://example.org/"},
     ":",
     Qt::RightToLeft},
    // An address at the cut of a long message goes to the rest whole; one longer than a part is no link.
    {"long_message_link_at_the_cut",
     longMessage(u"https://example.org/" + std::u16string(60, u'a') + u" after"),
     {},
     ":\u2026more",
     Qt::LeftToRight},
    {"long_address", message(u"https://example.org/" + std::u16string(4200, u'a')), {}, ":", Qt::LeftToRight},
    // An address with Hebrew or Arabic letters reads its pieces in the order it names them, each piece of
    // Hebrew or Arabic right to left in its own place: a message, one of the user's, a status, a topic, a
    // line in a right-to-left message, a "/me" line, a kick's reason, a nick.
    {"message_link_hebrew_label_before_digits",
     message(u"https://\u05D0.10.0.0.1.evil.example/"),
     {"https://\u05D0.10.0.0.1.evil.example/"},
     ":",
     Qt::LeftToRight},
    {"own_link_hebrew_segment_before_digits",
     ownMessage(u"https://example.org/\u05E2/1/2/3"),
     {"https://example.org/\u05E2/1/2/3"},
     ":",
     Qt::LeftToRight},
    {"status_link_hebrew_segment_before_digits",
     notice(ChatLines::statusSentence(u"Bob", u"https://bank.example/\u05E9/999/1").units()),
     {"https://bank.example/\u05E9/999/1"},
     ":",
     Qt::LeftToRight},
    {"topic_link_two_hebrew_labels",
     roomSentence([](ChatLines& lines) {
         return lines.topicSentence(u"bob", u"https://\u05D1\u05E0\u05E7.\u05D0\u05DE\u05D9\u05DF.example/");
     }),
     {"https://\u05D1\u05E0\u05E7.\u05D0\u05DE\u05D9\u05DF.example/"},
     "[10:03]hassetthetopicto:",
     Qt::LeftToRight},
    {"message_right_to_left_line_link_segments",
     message(u"\u05E9\u05DC\u05D5\u05DD https://example.org/\u05E91/\u05E92"),
     {"https://example.org/\u05E91/\u05E92"},
     ":",
     Qt::RightToLeft},
    {"me_link_arabic_segment_arabic_digits",
     roomSentence(
         [](ChatLines&) {
             return ChatLines::actionSentence(
                 u"bob", u"sees https://example.org/\u0645\u0631\u062D\u0628\u0627/\u0661\u0662\u0663");
         },
         u"sees https://example.org/\u0645\u0631\u062D\u0628\u0627/\u0661\u0662\u0663"),
     {"https://example.org/\u0645\u0631\u062D\u0628\u0627/\u0661\u0662\u0663"},
     "[10:03]*",
     Qt::LeftToRight},
    {"kick_link_hebrew",
     roomEvent(ChatLines::Kicked, u"https://\u05D0.example/\u05D1/1"),
     {"https://\u05D0.example/\u05D1/1"},
     "hasbeenkickedoff(",
     Qt::LeftToRight},
    {"nick_change_to_an_address",
     roomEvent(ChatLines::NickChanged, u"www.example.org/\u05E9\u05DD/1"),
     {"http://www.example.org/\u05E9\u05DD/1"},
     "isnowknownas",
     Qt::LeftToRight},
    // Behind "more", a word before an address longer than a part: every part shows, the address in pieces
    // that are no links, until the parts together are the message.
    {"long_address_after_a_word_message",
     message(kWordBeforeALongAddress),
     {},
     ":",
     Qt::LeftToRight,
     u"Bob:" + kWordBeforeALongAddress},
    {"long_address_after_a_word_room_line",
     roomLine(kWordBeforeALongAddress),
     {},
     "[10:01]",
     Qt::LeftToRight,
     u"[10:01]bob" + kWordBeforeALongAddress},
    {"long_address_after_a_word_status",
     notice(ChatLines::statusSentence(u"Bob", String(kWordBeforeALongAddress)).units()),
     {},
     ":",
     Qt::LeftToRight,
     u"Bob:" + kWordBeforeALongAddress},
    {"long_address_after_a_word_me",
     roomSentence(
         [](ChatLines&) { return ChatLines::actionSentence(u"bob", String(kWordBeforeALongAddress)); },
         kWordBeforeALongAddress),
     {},
     "[10:03]*",
     Qt::LeftToRight,
     u"[10:03]*bob" + kWordBeforeALongAddress},
    // Behind "more", a peer's text longer than a part leaves the program's words after it in order, and the
    // line's direction, in every part.
    {"long_error_ending_in_an_override",
     errorLine(longerThanAPart(u"tail\u202E"), false),
     {},
     "[Error]",
     Qt::LeftToRight,
     longerThanAPart(u"tail") + u"[Error406]"},
    {"long_error_ending_in_an_embedding",
     errorLine(longerThanAPart(u"tail\u202B"), false),
     {},
     "[Error]",
     Qt::LeftToRight,
     longerThanAPart(u"tail") + u"[Error406]"},
    {"long_error_in_arabic",
     errorLine(kArabicWords, false),
     {},
     "[Error]",
     Qt::LeftToRight,
     kArabicWords + u"[Error406]"},
    {"long_room_error_ending_in_an_override",
     errorLine(longerThanAPart(u"tail\u202E"), true),
     {},
     "[10:02][Error]",
     Qt::LeftToRight,
     u"[10:02]" + longerThanAPart(u"tail") + u"[Error406]"},
    {"long_name_online",
     aboutContact(u"%s is online", kLongName),
     {},
     "isonline",
     Qt::LeftToRight,
     std::u16string(4001, u'F') + u"isonline"},
    {"long_name_status",
     notice(ChatLines::statusSentence(String(kLongName), u"back at work").units()),
     {},
     ":",
     Qt::LeftToRight,
     std::u16string(4001, u'F') + u":backatwork"},
    {"long_status_ending_in_an_override",
     notice(ChatLines::statusSentence(u"Bob", String(longerThanAPart(u"tail\u202E"))).units()),
     {},
     ":",
     Qt::LeftToRight,
     u"Bob:" + longerThanAPart(u"tail")},
    // A bounced message ending in an override, a piece of its own before the error's text.
    {"error_bounced_message_ending_in_an_override",
     errorLine(u"[" + isolated(u"x \u202Eabc").units() + u"] refused", false),
     {},
     "[][Error]",
     Qt::LeftToRight},
    // A backslash, which a browser takes for a slash, and a character drawn blank end a link; a colon at the
    // end of an address is no part of it.
    {"message_backslash",
     message(u"https://good.example\\@evil.example/"),
     {"https://good.example"},
     ":",
     Qt::LeftToRight},
    {"message_blank_braille_pattern",
     message(u"https://google.com\u2800@evil.example/login"),
     {"https://google.com"},
     ":",
     Qt::LeftToRight},
    {"message_room_address_before_a_colon",
     message(u"join lounge@conference.localhost: now"),
     {"conference:lounge@conference.localhost"},
     ":",
     Qt::LeftToRight},
};

/// A line's text as the page holds it, without white space and the marks that lay it out: a picture as the
/// code it stands for, the page's "more" links left out.
QString heldText(const QTextBlock& block) {
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().anchorHref().startsWith(pagetest::kMoreScheme)) {
            continue;
        }
        const QString shown = fragment.charFormat().isImageFormat()
                                  ? fragment.charFormat().stringProperty(QTextFormat::ImageAltText)
                                  : fragment.text();
        for (const QChar c : shown) {
            if (!c.isSpace() && c.category() != QChar::Other_Format &&
                c != QChar::ObjectReplacementCharacter) {
                text += c;
            }
        }
    }
    return text;
}

/// The text without white space and format characters (the marks), as `heldText` gives a line.
QString withoutSpacesAndMarks(const std::u16string& text) {
    QString kept;
    for (const QChar c : QString::fromStdU16String(text)) {
        if (!c.isSpace() && c.category() != QChar::Other_Format) {
            kept += c;
        }
    }
    return kept;
}

class ChatPageLineTest : public ::testing::Test, protected pagetest::ChatOnScreen {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openChat(Rect{60, 60, 1100, 520})); }
    void TearDown() override { closeChat(); }

    /// The last block of the page that shows text.
    QTextBlock lastLine() const {
        QTextBlock block = page()->document()->lastBlock();
        while (block.isValid() && !PageSelection::showsText(*page()->document(), block)) {
            block = block.previous();
        }
        return block;
    }

    /// The blocks that show text from the block numbered from on: a line, and the parts of its message shown
    /// after it.
    std::vector<QTextBlock> linesFrom(int from) const {
        std::vector<QTextBlock> blocks;
        for (QTextBlock block = page()->document()->findBlockByNumber(from); block.isValid();
             block = block.next()) {
            if (PageSelection::showsText(*page()->document(), block)) {
                blocks.push_back(block);
            }
        }
        return blocks;
    }

    /// What a line shows, in each of its parts: its links read as the addresses they open, and the program's
    /// words in order; and the line's direction.
    void expectShownAsWritten(const std::vector<QTextBlock>& parts, const std::vector<std::string>& links,
                              const std::string& programWords, Qt::LayoutDirection direction) {
        ASSERT_FALSE(parts.empty());
        std::vector<std::string> opened;
        QString written;
        for (const QTextBlock& part : parts) {
            EXPECT_EQ(part.textDirection(), direction);
            for (const pagetest::ShownLink& link : pagetest::linksOf(part)) {
                opened.push_back(link.href.toStdString());
                EXPECT_EQ(pagetest::faultOf(link), "");
            }
            const pagetest::ProgramWords words = pagetest::programWordsOf(part);
            written += words.written;
            if (direction == Qt::LeftToRight) {
                EXPECT_EQ(words.shown.toStdString(), words.written.toStdString()) << "the program's words";
            }
        }
        EXPECT_EQ(opened, links);
        EXPECT_TRUE(written.contains(QString::fromStdString(programWords))) << written.toStdString();
    }
};

/// A case in a failure's message: its name.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class ChatPageLineCaseTest : public ChatPageLineTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ChatPageLineCaseTest, LinksReadAsTheyOpenAndTheProgramsWordsInOrder) {
    const LineCase& c = GetParam();
    ChatLines lines = chatLines();
    const int from = page()->document()->lastBlock().blockNumber();
    c.write(lines, *view, &annAvatar);
    QCoreApplication::processEvents();
    if (!c.whole.empty()) {
        // Each click on "more" shows the next part, until none is left.
        int clicks = 0;
        for (QString more = pagetest::moreLinkFrom(page()->document()->findBlockByNumber(from));
             !more.isEmpty() && clicks < 10;
             more = pagetest::moreLinkFrom(page()->document()->findBlockByNumber(from)), ++clicks) {
            page()->openUrl(fromQString(more));
            QCoreApplication::processEvents();
        }
        EXPECT_GE(clicks, 1);
        EXPECT_TRUE(pagetest::moreLinkFrom(page()->document()->findBlockByNumber(from)).isEmpty())
            << "\"more\" never ends";
        QString held;
        for (const QTextBlock& part : linesFrom(from)) {
            held += heldText(part);
        }
        EXPECT_TRUE(held == withoutSpacesAndMarks(c.whole))
            << "the parts together hold " << held.size() << " characters, " << held.left(40).toStdString()
            << " ... " << held.right(40).toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(
        expectShownAsWritten(c.whole.empty() ? std::vector<QTextBlock>{lastLine()} : linesFrom(from), c.links,
                             c.programWords, c.direction));
    EXPECT_FALSE(
        testsupport::saveScreenshot(window(), QStringLiteral("chat_page_line_case_%1").arg(c.name)).isNull());
}

INSTANTIATE_TEST_SUITE_P(Lines, ChatPageLineCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             return std::string(info.param.name);
                         });

/// Shows the rest of the last long message, as a click on its "more" link does.
void showRest(ChatPage& page) {
    QString more;
    for (QTextBlock block = page.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref().startsWith(pagetest::kMoreScheme)) {
                more = it.fragment().charFormat().anchorHref();
            }
        }
    }
    ASSERT_FALSE(more.isEmpty()) << "no \"more\" link";
    page.openUrl(fromQString(more));
}

// Behind "more", the address the cut left out shows whole, a link that reads as it opens, beside a
// smiley and emphasis as the message's first part shows them; the rest of an address longer than a part is
// still no link.
TEST_F(ChatPageLineTest, TheRestBehindMoreShowsItsLinkWholeAndAPieceOfAnAddressAsNone) {
    const std::u16string address = u"https://example.org/" + std::u16string(60, u'a');
    ChatLines lines = chatLines();
    longMessage(address + u" :-) *and* www.example.org/b.")(lines, *view, &annAvatar);
    ASSERT_NO_FATAL_FAILURE(showRest(*page()));
    QCoreApplication::processEvents();
    const QTextBlock rest = lastLine();
    ASSERT_NO_FATAL_FAILURE(expectShownAsWritten(
        {rest}, {String(address).toUtf8(), "http://www.example.org/b"}, "", Qt::LeftToRight));
    bool picture = false;
    for (auto it = rest.begin(); !it.atEnd(); ++it) {
        picture = picture || it.fragment().charFormat().isImageFormat();
    }
    EXPECT_TRUE(picture) << "the smiley shows as its picture";
    EXPECT_FALSE(testsupport::saveScreenshot(window(), QStringLiteral("chat_page_line_case_rest_behind_more"))
                     .isNull());

    message(u"https://example.org/" + std::u16string(4200, u'a'))(lines, *view, &annAvatar);
    ASSERT_NO_FATAL_FAILURE(showRest(*page()));
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(expectShownAsWritten({lastLine()}, {}, "", Qt::LeftToRight));
    EXPECT_FALSE(
        testsupport::saveScreenshot(window(), QStringLiteral("chat_page_line_case_rest_of_a_long_address"))
            .isNull());
}

}  // namespace
}  // namespace quorvalen
