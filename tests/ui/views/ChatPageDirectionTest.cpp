// Direction marks on the chat page of a real chat window under openbox, selected with the real pointer: what
// the screen shows highlighted, measured from the pixels, against what the copies hold, laid out on their own
// with Qt's bidirectional layout. A selection that starts inside a sender's override, and the formatted copy
// of one that starts inside a name ending in an override, read as the highlight; a link ends at a direction
// mark in its word, and opens what it shows; the program's sentences about a contact keep its name apart from
// their words; an override ends at a line break, on the page as in the copy; and a line reads in the
// direction of its message, not in that of a sender's name.
#include "ChatPageOnScreen.h"
#include "PaintedText.h"
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"

#include "app/ChatLines.h"
#include "base/BidiIsolation.h"
#include "base/OpenDirectionMarks.h"
#include "base/TextUtils.h"
#include "platform/QtText.h"
#include "ui/toolkit/NearestTextPosition.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

using pagetest::PageCharacter;
using testsupport::waitFor;

const QString kNothingCopied = QStringLiteral("nothing copied yet");

class ChatPageDirectionTest : public ::testing::Test, protected pagetest::ChatOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openChat(Rect{160, 90, 600, 460}));
        QApplication::clipboard()->setText(kNothingCopied);
    }
    void TearDown() override { closeChat(); }

    void reply(const QString& text, const String& name = u"Ann") {
        chatLines().appendIncomingMessage(fromQString(text), *view, name, &annAvatar);
    }
    void roomLine(const QString& text, const String& nickname) {
        chatLines().appendRoomLine(fromQString(text), nickname, *view, u"[10:01]", 0x808080, 0x0000c0,
                                   0x000000, false);
    }

    /// The document position offset units into the last occurrence of the text on the page.
    int positionOf(const QString& text, int offset = 0) const {
        const QTextCursor found =
            page()->document()->find(text, page()->document()->characterCount(), QTextDocument::FindBackward);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        return found.selectionStart() + offset;
    }

    /// Where the page paints the character at a document position, in screen coordinates.
    QRectF screenBox(int position) const {
        for (const PageCharacter& c : shown()) {
            if (c.position == position) {
                return c.box.translated(QPointF(page()->viewport()->mapToGlobal(QPoint(0, 0))) -
                                        QPointF(0, page()->scrollTop()));
            }
        }
        ADD_FAILURE() << "the page paints nothing at " << position;
        return {};
    }

    std::vector<PageCharacter> shown() const {
        return pagetest::pageCharacters(*page()->document(), page()->scrollTop(),
                                        page()->scrollTop() + page()->viewport()->height());
    }

    /// The positions of the characters the screen shows highlighted, once it shows those of [start, end) of
    /// the selection and no other (or gives up after a while and returns what it shows).
    std::set<int> highlightedOnScreen(int start, int end) const {
        std::set<int> expected;
        for (const PageCharacter& c : shown()) {
            if (c.position >= start && c.position < end && !c.character.isSpace()) {
                expected.insert(c.position);
            }
        }
        return highlightedOnScreen(expected);
    }

    /// The positions of the characters the screen shows highlighted, once it shows the expected ones and no
    /// other (or gives up after a while and returns what it shows).
    std::set<int> highlightedOnScreen(const std::set<int>& expected) const {
        std::set<int> highlighted;
        const std::vector<PageCharacter> characters = shown();
        waitFor(
            [&] {
                const QImage picture = pagetest::onScreen(page()->viewport());
                highlighted.clear();
                for (const PageCharacter& c : characters) {
                    if (!c.character.isSpace() &&
                        pagetest::shownAs(c, picture, page()->scrollTop(), page()->palette()) !=
                            pagetest::Shown::Plain) {
                        highlighted.insert(c.position);
                    }
                }
                return highlighted == expected;
            },
            std::chrono::seconds(5));
        return highlighted;
    }

    /// How the highlighted characters of the block read on the page.
    QString pageReading(const QTextBlock& block, const std::set<int>& highlighted) const {
        return pagetest::readingOrder(
            block.text(), [&](int index) { return highlighted.count(block.position() + index) > 0; },
            page()->document()->defaultFont(), block.textDirection());
    }

    /// How a line reads laid out on its own, in the direction given.
    QString reading(const QString& line, Qt::LayoutDirection direction) const {
        return pagetest::readingOrder(
            line, [](int) { return true; }, page()->document()->defaultFont(), direction);
    }

    /// Presses Ctrl+C in the window and waits for the clipboard to take the copy; its plain text.
    QString copyByKeys() {
        EXPECT_TRUE(waitFor([&] { return view->window()->isActiveWindow(); }));
        EXPECT_TRUE(testsupport::xdotool({"key", "ctrl+c"}));
        EXPECT_TRUE(waitFor([] { return QApplication::clipboard()->text() != kNothingCopied; }))
            << "Ctrl+C copied nothing";
        return QApplication::clipboard()->text();
    }

    /// A screen point in the middle of the row of the character at the position, where a press puts an end of
    /// the selection at the position: the middle of the widest stretch of the row where it does. (Across an
    /// override, Qt takes the points of a row for other positions than a caret's places there suggest.)
    QPoint pressPointFor(int position) const {
        const QTextBlock block = page()->document()->findBlock(position);
        const QTextLine row = block.layout()->lineForTextPosition(position - block.position());
        const qreal y =
            page()->document()->documentLayout()->blockBoundingRect(block).top() + row.y() + row.height() / 2;
        const QPoint origin = page()->viewport()->mapToGlobal(QPoint(0, 0)) - QPoint(0, page()->scrollTop());
        int bestFrom = -1;
        int bestLength = 0;
        int runFrom = -1;
        for (int x = 0; x <= page()->viewport()->width(); ++x) {
            const QPointF inPage(x, y);
            const bool here = x < page()->viewport()->width() &&
                              nearestTextPosition(*page()->document(), inPage) == position;
            if (here && runFrom < 0) {
                runFrom = x;
            } else if (!here && runFrom >= 0) {
                if (x - runFrom > bestLength) {
                    bestFrom = runFrom;
                    bestLength = x - runFrom;
                }
                runFrom = -1;
            }
        }
        EXPECT_GT(bestLength, 0) << "no point of the row stands for " << position;
        return origin + QPoint(bestFrom + bestLength / 2, qRound(y));
    }

    /// Drags with the real pointer from where a press means the one position to where it means the other.
    bool dragBetween(int anchor, int position) {
        return pagetest::drag(pressPointFor(anchor), pressPointFor(position));
    }
};

struct InsideOverrideCase {
    const char* name;
    /// How the line is written: a chat message from Bob or a room line from bob.
    bool room;
    const char* text;
    /// The highlighted part, logically: from and to (not included) units into `within`.
    const char* within;
    int from;
    int to;
    bool doubleClick;
    const char* copied;
};

class ChatPageInsideOverrideTest : public ChatPageDirectionTest,
                                   public ::testing::WithParamInterface<InsideOverrideCase> {};

// Bob writes "report <RLO>gnp.exe<PDF> sent", which shows "report exe.png sent". A drag over "exe.pn" (the
// override's letters from the second on), or a double click on a reversed word, highlights them; the copy
// opens the override again before them, so that pasted they read as the highlight does, and ends it after.
TEST_P(ChatPageInsideOverrideTest, TheCopyReadsAsTheHighlight) {
    const InsideOverrideCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    if (c.room) {
        roomLine(text, u"bob");
    } else {
        reply(text, u"Bob");
    }
    QCoreApplication::processEvents();
    const int from = positionOf(QString::fromUtf8(c.within), c.from);
    const int to = positionOf(QString::fromUtf8(c.within), c.to);
    if (c.doubleClick) {
        ASSERT_TRUE(testsupport::multiClickAt(screenBox((from + to) / 2).center().toPoint(), 2));
        ASSERT_TRUE(waitFor(
            [&] { return page()->hasSelection() && QGuiApplication::mouseButtons() == Qt::NoButton; }));
    } else {
        ASSERT_TRUE(dragBetween(to, from));
    }

    const std::set<int> highlighted = highlightedOnScreen(from, to);
    EXPECT_FALSE(testsupport::saveScreenshot(view->window(),
                                             QStringLiteral("chat_page_inside_override_%1").arg(c.name))
                     .isNull());
    std::set<int> expected;
    for (int position = from; position < to; ++position) {
        expected.insert(position);
    }
    ASSERT_EQ(highlighted, expected) << "the screen highlights other characters than the override's";
    const QString copied = copyByKeys();
    EXPECT_EQ(copied.toStdString(), QString::fromUtf8(c.copied).toStdString());
    const QTextBlock block = page()->document()->findBlock(from);
    EXPECT_EQ(reading(copied, block.textDirection()).toStdString(),
              pageReading(block, highlighted).toStdString())
        << "pasted, the copy reads otherwise than the highlight";
    if (QApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Selection).toStdString(), copied.toStdString());
    }
}

const InsideOverrideCase kInsideOverride[] = {
    {"chat_drag", false, "report \u202Egnp.exe\u202C sent", "gnp.exe", 1, 7, false, "\u202Enp.exe\u202C"},
    {"room_drag", true, "report \u202Egnp.exe\u202C sent", "gnp.exe", 1, 7, false, "\u202Enp.exe\u202C"},
    {"double_click", false, "see \u202Egnp.elif\u202C now", "elif", 0, 4, true, "\u202Eelif\u202C"},
};

INSTANTIATE_TEST_SUITE_P(Selections, ChatPageInsideOverrideTest, ::testing::ValuesIn(kInsideOverride),
                         [](const ::testing::TestParamInfo<InsideOverrideCase>& info) {
                             return std::string(info.param.name);
                         });

/// Whether every isolate's pop in the text ends an isolate the text opened before it, as a line of a page
/// holds them.
bool isolatesBalanced(const QString& text) {
    int open = 0;
    for (const QChar c : text) {
        if (opensIsolate(c.unicode())) {
            ++open;
        } else if (c.unicode() == kPopDirectionalIsolate && --open < 0) {
            return false;
        }
    }
    return true;
}

// Carol, named "Mallory" + U+202E, writes "this is a file.png". A drag from inside her name into her message:
// the formatted copy, read back as a document and laid out line by line, reads as the highlight does, and
// its isolates are balanced (the name's closing one no longer stands alone, which left the name's override to
// run over the message).
TEST_F(ChatPageDirectionTest, TheFormattedCopyFromInsideANameReadsAsThePage) {
    reply(QStringLiteral("this is a file.png"), u"Mallory\u202E");
    QCoreApplication::processEvents();
    const int from = positionOf(QStringLiteral("Mallory"), 2);
    const int to = positionOf(QStringLiteral("file.png"), 3);
    ASSERT_TRUE(dragBetween(from, to));

    const std::set<int> highlighted = highlightedOnScreen(from, to);
    EXPECT_FALSE(testsupport::saveScreenshot(view->window(),
                                             QStringLiteral("chat_page_formatted_copy_from_inside_a_name"))
                     .isNull());
    copyByKeys();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(copied->hasHtml());
    QTextDocument pasted;
    pasted.setHtml(copied->html());
    const QTextBlock line = page()->document()->findBlock(from);
    QStringList lines;
    for (QTextBlock block = pasted.begin(); block.isValid(); block = block.next()) {
        if (!block.text().isEmpty()) {
            lines << block.text();
        }
    }
    ASSERT_EQ(lines.size(), 1) << copied->html().toStdString();
    EXPECT_TRUE(isolatesBalanced(lines.front())) << lines.front().toStdString();
    OpenDirectionMarks open;
    for (const QChar c : lines.front()) {
        open.read(c.unicode());
    }
    EXPECT_TRUE(open.isEmpty()) << "the copy leaves marks open: " << lines.front().toStdString();
    EXPECT_EQ(reading(lines.front(), line.textDirection()).toStdString(),
              pageReading(line, highlighted).toStdString())
        << lines.front().toStdString();
}

// Bob writes "url https://example.org/<RLO>gnp.exe after". The link ends at the override: what it underlines
// is the address it opens, read as it shows, with no mark in it, and a click on it opens just that. The rest
// of the word is text, reversed as Bob meant.
TEST_F(ChatPageDirectionTest, ALinkEndsAtADirectionMarkAndOpensWhatItShows) {
    reply(QStringLiteral("url https://example.org/\u202Egnp.exe after"), u"Bob");
    QCoreApplication::processEvents();
    const QTextBlock block = page()->document()->findBlock(positionOf(QStringLiteral("example.org")));
    std::set<int> linked;
    std::set<QString> hrefs;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().isAnchor()) {
            hrefs.insert(fragment.charFormat().anchorHref());
            for (int i = 0; i < fragment.length(); ++i) {
                linked.insert(fragment.position() + i);
            }
        }
    }
    ASSERT_EQ(hrefs.size(), 1u);
    const QString href = *hrefs.begin();
    EXPECT_EQ(href.toStdString(), "https://example.org/");
    EXPECT_EQ(pageReading(block, linked).toStdString(), href.toStdString())
        << "the link shows another address";

    const int middle = positionOf(QStringLiteral("example.org"), 3);
    ASSERT_TRUE(testsupport::clickAt(screenBox(middle).center().toPoint()));
    ASSERT_TRUE(waitFor([&] { return !listener.links.empty(); })) << "the click opened nothing";
    EXPECT_EQ(listener.links.front().toUtf8(), href.toStdString());
    EXPECT_FALSE(
        testsupport::saveScreenshot(view->window(), QStringLiteral("chat_page_link_ends_at_an_override"))
            .isNull());
}

struct SentenceCase {
    const char* name;
    const char16_t* contact;
    /// The program's sentence, "%s" standing for the name, "%t" for a status text.
    const char16_t* sentence;
    const char16_t* status;
    const char* reads;
};

class ChatPageSentenceTest : public ChatPageDirectionTest,
                             public ::testing::WithParamInterface<SentenceCase> {};

// The program's own sentences about a contact, as its chat's first line and a status change write them: a
// name ending in an override or an embedding, and a status text with an override of its own, stay apart from
// the program's words, which read in order.
TEST_P(ChatPageSentenceTest, TheNameStaysApartFromTheProgramsWords) {
    const SentenceCase& c = GetParam();
    const String name = isolated(firstWord(String(c.contact)));
    String sentence = replaceAll(String(c.sentence), String(u"%s"), name);
    sentence = replaceAll(sentence, String(u"%t"), isolated(String(c.status)));
    chatLines().appendInfoSentence(sentence, *view, 0x777777);
    QCoreApplication::processEvents();
    const QTextBlock line =
        page()->document()->findBlock(positionOf(toQString(firstWord(String(c.contact))), 1));
    std::set<int> all;
    for (const PageCharacter& ch : shown()) {
        if (page()->document()->findBlock(ch.position) == line) {
            all.insert(ch.position);
        }
    }
    EXPECT_EQ(pageReading(line, all).toStdString(), c.reads);
    EXPECT_FALSE(
        testsupport::saveScreenshot(view->window(), QStringLiteral("chat_page_sentence_%1").arg(c.name))
            .isNull());
}

const SentenceCase kSentences[] = {
    {"online_override", u"Mallory\u202E", u"%s is online", u"", "Malloryisonline"},
    {"online_embedding", u"Eve\u202B", u"%s is online", u"", "Eveisonline"},
    {"busy_override", u"Mallory\u202E Smith", u"%s is busy", u"", "Malloryisbusy"},
    {"status_override", u"Mallory\u202E", u"%s: %t", u"\u202Eyadot tuo", "Mallory:outtoday"},
};

INSTANTIATE_TEST_SUITE_P(Sentences, ChatPageSentenceTest, ::testing::ValuesIn(kSentences),
                         [](const ::testing::TestParamInfo<SentenceCase>& info) {
                             return std::string(info.param.name);
                         });

class ChatPageLineBreakTest : public ChatPageDirectionTest, public ::testing::WithParamInterface<bool> {};

// Bob writes "abc <RLO>def xyz", a paragraph separator (or a line feed) and "ghi jkl". The override ends at
// the break on the page, as it does in the copy: the second row reads "ghi jkl" in order, and the copy of the
// line, pasted, reads row for row as the page.
TEST_P(ChatPageLineBreakTest, AnOverrideEndsAtTheBreak) {
    const bool separator = GetParam();
    reply(QStringLiteral("abc \u202Edef xyz") + (separator ? QChar(0x2029) : QChar(u'\n')) +
              QStringLiteral("ghi jkl"),
          u"Bob");
    QCoreApplication::processEvents();
    const QTextBlock line = page()->document()->findBlock(positionOf(QStringLiteral("ghi")));
    // The page's two rows, as they show.
    std::vector<std::set<int>> rows(2);
    for (const PageCharacter& c : shown()) {
        if (page()->document()->findBlock(c.position) == line) {
            rows[c.position < positionOf(QStringLiteral("ghi")) ? 0 : 1].insert(c.position);
        }
    }
    EXPECT_EQ(pageReading(line, rows[0]).toStdString(), "Bob:abczyxfed");
    EXPECT_EQ(pageReading(line, rows[1]).toStdString(), "ghijkl");

    ASSERT_TRUE(dragBetween(line.position() + 1, positionOf(QStringLiteral("jkl"), 3)));
    const QString copied = copyByKeys();
    EXPECT_FALSE(testsupport::saveScreenshot(view->window(), QStringLiteral("chat_page_override_ends_at_a_%1")
                                                                 .arg(separator ? "separator" : "line_feed"))
                     .isNull());
    const QStringList pasted = copied.split(QLatin1Char('\n'));
    ASSERT_EQ(pasted.size(), 2) << copied.toStdString();
    EXPECT_EQ(reading(pasted[0], line.textDirection()).toStdString(), "Bob:abczyxfed");
    EXPECT_EQ(reading(pasted[1], line.textDirection()).toStdString(), "ghijkl");
}

INSTANTIATE_TEST_SUITE_P(Breaks, ChatPageLineBreakTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "paragraph_separator" : "line_feed");
                         });

// A line reads in the direction of its message, never in that of its sender's name: a room line of a nickname
// in Arabic and a chat line of a contact named in Arabic, each with an English message, lay out left to right
// (the room line's time at the left edge, the message after the name); a message in Hebrew lays its line out
// right to left.
TEST_F(ChatPageDirectionTest, ALineReadsInItsMessagesDirection) {
    roomLine(QStringLiteral("hello from arabic nick"), u"\u0645\u0631\u064A\u0645");
    reply(QStringLiteral("hello from dave"), u"\u062F\u0627\u0648\u062F");
    reply(QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"), u"Ann");
    QCoreApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(view->window(),
                                             QStringLiteral("chat_page_lines_in_their_messages_direction"))
                     .isNull());

    const QTextBlock room = page()->document()->findBlock(positionOf(QStringLiteral("hello from arabic")));
    EXPECT_EQ(room.textDirection(), Qt::LeftToRight);
    EXPECT_LT(screenBox(positionOf(QStringLiteral("[10:01]"))).left(),
              screenBox(positionOf(QStringLiteral("hello from arabic"))).left());
    EXPECT_LT(screenBox(positionOf(QStringLiteral("\u0645\u0631\u064A\u0645"))).left(),
              screenBox(positionOf(QStringLiteral("hello from arabic"))).left());

    const QTextBlock chat = page()->document()->findBlock(positionOf(QStringLiteral("hello from dave")));
    EXPECT_EQ(chat.textDirection(), Qt::LeftToRight);
    EXPECT_LT(screenBox(positionOf(QStringLiteral("\u062F\u0627\u0648\u062F"))).left(),
              screenBox(positionOf(QStringLiteral("hello from dave"))).left());

    const QTextBlock hebrew =
        page()->document()->findBlock(positionOf(QStringLiteral("\u05E9\u05DC\u05D5\u05DD")));
    EXPECT_EQ(hebrew.textDirection(), Qt::RightToLeft);
    EXPECT_GT(screenBox(positionOf(QStringLiteral("Ann"))).left(),
              screenBox(positionOf(QStringLiteral("\u05E9\u05DC\u05D5\u05DD"))).left());
}

// Bob writes "see <RLO>gnp.egami.gnol<PDF> now", which shows "see long.image.png now". A drag over the
// reversed word from a point on one of its letters to a point on another (on the letter's outer quarter,
// where a reader takes the letter in) highlights the letters drawn between the two points, whichever way it
// goes and wherever in the word it starts, also over the word's right part, where it once highlighted letters
// to their left.
TEST_F(ChatPageDirectionTest, ADragInsideAnOverrideHighlightsTheLettersItPassesOver) {
    reply(QStringLiteral("see \u202Egnp.egami.gnol\u202C now"), u"Bob");
    reply(QStringLiteral("and \u202Eelif\u202C too"), u"Bob");
    QCoreApplication::processEvents();
    const QPointF origin =
        QPointF(page()->viewport()->mapToGlobal(QPoint(0, 0))) - QPointF(0, page()->scrollTop());
    // The letters of a reversed word as the screen shows them, from the left.
    const auto lettersOf = [&](const QString& word) {
        const int first = positionOf(word);
        std::vector<PageCharacter> letters;
        for (const PageCharacter& c : shown()) {
            if (c.position >= first && c.position < first + word.size()) {
                letters.push_back(c);
            }
        }
        std::sort(letters.begin(), letters.end(),
                  [](const PageCharacter& a, const PageCharacter& b) { return a.box.left() < b.box.left(); });
        return letters;
    };
    const auto onLetter = [&](const PageCharacter& letter, qreal across) {
        return (origin + QPointF(letter.box.left() + letter.box.width() * across, letter.box.center().y()))
            .toPoint();
    };
    // A click beside the lines selects nothing: a press on what a drag before selected would drag it out.
    const auto selectNothing = [&] {
        const int y = qRound(origin.y() + shown().back().box.center().y());
        return testsupport::clickAt(QPoint(qRound(origin.x()) + page()->viewport()->width() - 20, y)) &&
               waitFor([&] { return !page()->hasSelection(); });
    };

    const std::vector<PageCharacter> letters = lettersOf(QStringLiteral("gnp.egami.gnol"));
    ASSERT_EQ(letters.size(), 14u);
    // From and to, letters counted from the word's left end; leftward drags start on the right one.
    const struct {
        std::size_t from;
        std::size_t to;
    } drags[] = {{13, 9}, {13, 0}, {11, 6}, {9, 3}, {2, 11}, {0, 13}, {12, 12}};
    for (const auto& d : drags) {
        ASSERT_TRUE(selectNothing());
        const bool leftward = d.to <= d.from;
        ASSERT_TRUE(pagetest::drag(onLetter(letters[d.from], leftward ? 0.75 : 0.25),
                                   onLetter(letters[d.to], leftward ? 0.25 : 0.75)));
        std::set<int> expected;
        for (std::size_t i = std::min(d.from, d.to); i <= std::max(d.from, d.to); ++i) {
            expected.insert(letters[i].position);
        }
        EXPECT_EQ(highlightedOnScreen(expected), expected)
            << "a drag from letter " << d.from << " to " << d.to;
        EXPECT_FALSE(testsupport::saveScreenshot(
                         view->window(),
                         QStringLiteral("chat_page_drag_in_an_override_%1_to_%2").arg(d.from).arg(d.to))
                         .isNull());
    }

    // "elif" shows "file", its "fi" one glyph, which a drag takes whole or not at all: Qt would paint the
    // highlight of half of it a glyph away. What shows highlighted is what is selected.
    const std::vector<PageCharacter> file = lettersOf(QStringLiteral("elif"));
    ASSERT_EQ(file.size(), 4u);
    for (const std::size_t to : {0, 1}) {
        ASSERT_TRUE(selectNothing());
        ASSERT_TRUE(pagetest::drag(onLetter(file[3], 0.75), onLetter(file[to], 0.25)));
        std::set<int> selected;
        for (const PageCharacter& c : file) {
            if (c.position >= std::min(page()->selectionAnchor(), page()->selectionPosition()) &&
                c.position < std::max(page()->selectionAnchor(), page()->selectionPosition())) {
                selected.insert(c.position);
            }
        }
        EXPECT_EQ(selected.size(), to == 0 ? 4u : 2u);
        EXPECT_EQ(highlightedOnScreen(selected), selected) << "a drag from the e to letter " << to;
        EXPECT_FALSE(
            testsupport::saveScreenshot(
                view->window(), QStringLiteral("chat_page_drag_in_an_override_onto_a_ligature_%1").arg(to))
                .isNull());
    }
}

}  // namespace
}  // namespace quorvalen
