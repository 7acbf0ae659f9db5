// The chat page of a real chat window on a private X server managed by openbox, read scrolled up while the
// window is made wider and narrower by the window manager and the corner grip, maximised and restored, and
// the page zoomed by Ctrl and the wheel: after each change the line that was at the top of the view is at the
// top again, as far into it as the reader was. In a chat of a hundred lines (at its first line and in its
// middle), in a room's hundred lines (which stand in the page without runs or avatars), and in the middle of
// a message of 3,000 words that wraps over a hundred rows and was opened part by part through its "more"
// link.
#include "ChatPageOnScreen.h"
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/ShownText.h"

#include "app/ChatLines.h"
#include "platform/QtText.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

using pagetest::onScreen;
using pagetest::rendered;
using pagetest::turnWheel;
using testsupport::waitFor;

/// A row of the page as laid out now: the line of a block holding the character at start.
struct Row {
    QTextBlock block;
    int start = 0;  ///< the index in the block's text of the row's first character
    int length = 0;
    qreal top = 0;  ///< in page coordinates
    qreal height = 0;
    QString words;
};

/// Every row of the page that takes room, top to bottom, read from the page's layout one block at a time.
std::vector<Row> rowsOf(const QTextDocument& document) {
    std::vector<Row> rows;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.isVisible()) {
            continue;
        }
        const qreal blockTop = layout->blockBoundingRect(block).top();
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            if (line.height() > 0) {
                rows.push_back(
                    Row{block, line.textStart(), line.textLength(), blockTop + line.y(), line.height(),
                        testsupport::withoutIsolates(block.text().mid(line.textStart(), line.textLength()))});
            }
        }
    }
    return rows;
}

/// Where the reader is: the first row of which more than half is in view, how far below that row's top the
/// view begins (negative when the view begins above it), and the height of the gap above it.
struct Place {
    Row row;
    qreal offset = 0;
    qreal gapAbove = 0;
};

/// The place of the first row that passes the test, with the view where the page stands now.
template <typename Test>
std::optional<Place> firstPlace(const ChatPage& page, Test test) {
    qreal bottomAbove = 0;
    for (const Row& row : rowsOf(*page.document())) {
        if (test(row)) {
            return Place{row, page.scrollTop() - row.top, row.top - bottomAbove};
        }
        bottomAbove = row.top + row.height;
    }
    return std::nullopt;
}

std::optional<Place> placeOf(const ChatPage& page) {
    return firstPlace(page, [&](const Row& row) { return row.top + row.height / 2 > page.scrollTop(); });
}

/// The row that now holds the first words of the row noted, with its place against the view.
std::optional<Place> placeOfRowHolding(const ChatPage& page, const Row& noted) {
    return firstPlace(page, [&](const Row& row) {
        return row.block == noted.block && row.start <= noted.start &&
               noted.start < row.start + std::max(row.length, 1);
    });
}

class ChatPageReaderPlaceTest : public ::testing::Test, protected pagetest::ChatOnScreen {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(openChat(Rect{120, 80, 700, 500})); }
    void TearDown() override { closeChat(); }

    void say(const QString& text) {
        chatLines().appendOutgoingMessage(fromQString(text), *view, u"Me", u"me@example.org", String());
    }
    void reply(const QString& text) {
        chatLines().appendIncomingMessage(fromQString(text), *view, u"Ann", &annAvatar);
    }

    /// Notes where the reader is now.
    Place noteReader() {
        std::optional<Place> place = placeOf(*page());
        EXPECT_TRUE(place.has_value());
        return place.value_or(Place{});
    }

    /// The row at the top of the view holds the noted row's first words and the view begins as far into it
    /// as before, in proportion to the row's height (a zoom changes it) or, above the row, in pixels: as
    /// much of the row above as showed before, and of the gap between as much as there is now (the avatar
    /// beside a run makes much of the gap below it, and taller rows beside the avatar leave less). Unless
    /// the page's end comes into view first: then the page shows its end. The screen shows the page so,
    /// saved as a picture when a name is given.
    void expectReaderAt(const Place& noted, const std::string& state, const QString& picture = QString()) {
        SCOPED_TRACE(state);
        const std::optional<Place> now = placeOf(*page());
        const std::optional<Place> reader = placeOfRowHolding(*page(), noted.row);
        ASSERT_TRUE(now.has_value() && reader.has_value());
        const qreal inGap = std::min(-noted.offset, noted.gapAbove);
        const qreal offset = noted.offset < 0 ? -std::min(inGap, reader->gapAbove) - (-noted.offset - inGap)
                                              : noted.offset * reader->row.height / noted.row.height;
        const int bottom = page()->verticalScrollBar()->maximum();
        if (reader->row.top + offset > bottom + 1) {
            EXPECT_EQ(page()->scrollTop(), bottom) << "the reader's row cannot reach the top: the page's end";
        } else {
            EXPECT_TRUE(now->row.block == reader->row.block && now->row.start == reader->row.start)
                << "the top of the view shows \"" << now->row.words.toStdString()
                << "\", the reader was at \"" << noted.row.words.toStdString() << "\"";
            EXPECT_NEAR(reader->offset, offset, 1.0) << "the view begins elsewhere in the reader's row";
        }
        QImage shown;
        EXPECT_TRUE(waitFor(
            [&] {
                shown = onScreen(page());
                return shown == rendered(page());
            },
            std::chrono::seconds(10)))
            << "the screen does not show the page as it stands";
        if (!picture.isEmpty()) {
            EXPECT_FALSE(testsupport::saveScreenshot(window(), picture).isNull());
        }
    }

    /// Turns the wheel over the page until the top of the view is at or past y (up when y is above it): one
    /// notch to learn how far a notch scrolls, then as many as the rest takes in one go, awaited by where
    /// they take the page (one at a time, a long page took a quarter of a minute).
    bool wheelTo(int y) {
        const bool up = y < page()->scrollTop();
        auto reached = [&] { return up ? page()->scrollTop() <= y : page()->scrollTop() >= y; };
        const int start = page()->scrollTop();
        if (reached()) {
            return true;
        }
        if (!turnWheel(*page(), up ? -1 : 1)) {
            return false;
        }
        if (reached()) {
            return true;
        }
        const int notch = std::abs(page()->scrollTop() - start);
        const int notches = (std::abs(y - page()->scrollTop()) + notch - 1) / notch;
        const int end = std::clamp(page()->scrollTop() + (up ? -1 : 1) * notches * notch, 0,
                                   page()->verticalScrollBar()->maximum());
        return testsupport::xdotool(
                   {"click", "--repeat", std::to_string(notches), "--delay", "5", up ? "4" : "5"}) &&
               waitFor([&] { return page()->scrollTop() == end; });
    }

    /// Clicks the "more" link of the last message, brought into view, with the pointer, before its
    /// character numbered at ("\u2026 more": 1 to 5). A click where the one before was, and as quickly, is a
    /// double click, which opens no link.
    bool clickMore(int at) {
        page()->setScrollTop(page()->verticalScrollBar()->maximum());
        for (QTextBlock block = page()->document()->lastBlock(); block.isValid(); block = block.previous()) {
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                if (!it.fragment().charFormat().anchorHref().startsWith(QStringLiteral("quorvalen-more:"))) {
                    continue;
                }
                QTextCursor cursor(page()->document());
                cursor.setPosition(it.fragment().position() + at);
                const QPoint point = page()->viewport()->mapToGlobal(page()->cursorRect(cursor).center());
                const int length = page()->document()->characterCount();
                return testsupport::clickAt(point) &&
                       waitFor([&] { return page()->document()->characterCount() > length; });
            }
        }
        return false;
    }
};

/// Where the reader scrolls to, in which page.
struct Reading {
    const char* name;
    bool roomLines;  ///< a room's lines (one paragraph each, no avatars) rather than a chat's runs
    bool firstLine;  ///< up to the page's first line, else to its middle
};

void PrintTo(const Reading& reading, std::ostream* out) {
    *out << reading.name;
}

const Reading kReadings[] = {
    {"chat_first_line", false, true},
    {"chat_middle", false, false},
    {"room_middle", true, false},
};

class ChatPageReaderPlaceWidthTest : public ChatPageReaderPlaceTest,
                                     public ::testing::WithParamInterface<Reading> {};

TEST_P(ChatPageReaderPlaceWidthTest, AReaderScrolledUpKeepsTheLineAtTheTopThroughEveryNewWidthAndAZoom) {
    const Reading& reading = GetParam();
    ChatLines lines = chatLines();
    for (int i = 1; i <= 50; ++i) {
        const QString answer =
            i % 5 == 0 ? QStringLiteral(
                             "answer %1, a longer one whose words wrap into a second row when the "
                             "window is narrow and stay on one row when it is wide")
                             .arg(i)
                       : QStringLiteral("answer %1").arg(i);
        if (reading.roomLines) {
            lines.appendRoomLine(fromQString(QStringLiteral("question %1").arg(i)), u"Me", *view, u"[10:00]",
                                 0x808080, 0x0000A0, 0x000000, false);
            lines.appendRoomLine(fromQString(answer), u"Ann", *view, u"[10:01]", 0x808080, 0xA00000, 0x000000,
                                 false);
        } else {
            say(QStringLiteral("question %1").arg(i));
            reply(answer);
        }
        QCoreApplication::processEvents();
    }
    ASSERT_GT(page()->scrollHeight(), 3 * page()->clientHeight());
    // Room lines written while the reader is at the bottom keep him there, as a chat's do.
    ASSERT_EQ(page()->scrollTop(), page()->verticalScrollBar()->maximum());

    const QString name = QStringLiteral("reader_") + QString::fromLatin1(reading.name) + QLatin1Char('_');
    ASSERT_TRUE(wheelTo(reading.firstLine ? 0 : page()->scrollHeight() / 2));
    ASSERT_GT(page()->scrollHeight() - page()->clientHeight() - page()->scrollTop(), ChatPage::kBottomSlack);
    const Place noted = noteReader();
    expectReaderAt(noted, "scrolled up", name + QStringLiteral("scrolled_up"));

    ASSERT_TRUE(resizeByWindowManager(QSize(900, 500)));
    expectReaderAt(noted, "made wider by the window manager", name + QStringLiteral("wider"));
    ASSERT_TRUE(resizeByWindowManager(QSize(400, 300)));
    expectReaderAt(noted, "made narrower and lower by the window manager", name + QStringLiteral("narrower"));
    ASSERT_TRUE(maximise());
    expectReaderAt(noted, "maximised", name + QStringLiteral("maximised"));
    ASSERT_TRUE(restore(400));
    expectReaderAt(noted, "restored");
    ASSERT_TRUE(dragGrip(220));
    expectReaderAt(noted, "made wider by the corner grip", name + QStringLiteral("grip_wider"));
    ASSERT_TRUE(pagetest::zoomIn(*page(), 3));
    expectReaderAt(noted, "zoomed in", name + QStringLiteral("zoomed"));
    ASSERT_TRUE(dragGrip(-220));
    expectReaderAt(noted, "zoomed, made narrower by the corner grip",
                   name + QStringLiteral("zoomed_narrower"));

    // A line arriving leaves the reader where he is; back at the bottom, the page follows new lines again
    // and a new width keeps the bottom.
    if (reading.roomLines) {
        lines.appendRoomLine(u"a reply while you read", u"Ann", *view, u"[10:02]", 0x808080, 0xA00000,
                             0x000000, false);
    } else {
        reply(QStringLiteral("a reply while you read"));
    }
    expectReaderAt(noted, "a reply arrived");
    ASSERT_TRUE(wheelTo(page()->verticalScrollBar()->maximum()));
    ASSERT_EQ(page()->scrollTop(), page()->verticalScrollBar()->maximum());
    ASSERT_TRUE(resizeByWindowManager(QSize(700, 500)));
    EXPECT_EQ(page()->scrollTop(), page()->verticalScrollBar()->maximum()) << "the page left its bottom";
}

INSTANTIATE_TEST_SUITE_P(Reading, ChatPageReaderPlaceWidthTest, ::testing::ValuesIn(kReadings),
                         [](const ::testing::TestParamInfo<Reading>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ChatPageReaderPlaceTest, AReaderInTheMiddleOfALongMessageKeepsItsWordsAtTheTopThroughWidthsAndAZoom) {
    ASSERT_TRUE(resizeByWindowManager(QSize(400, 500)));
    say(QStringLiteral("have you read it?"));
    QString words;
    for (int i = 1; i <= 3000; ++i) {
        words += QStringLiteral("word%1%2").arg(i).arg(i % 7 == 0 ? QStringLiteral(",") : QString());
        words += QLatin1Char(' ');
    }
    reply(words.trimmed());
    // The message shows a part at a time; the reader opens the rest.
    int parts = 1;
    while (!page()->document()->toPlainText().contains(QStringLiteral("word3000"))) {
        ASSERT_LT(parts, 10) << "the message does not open";
        ASSERT_TRUE(clickMore(parts % 2 == 0 ? 1 : 5));
        ++parts;
    }
    ASSERT_GT(parts, 2);
    say(QStringLiteral("what a read"));

    // He reads the middle of it, a hundred rows or more below its start and above its end.
    const std::vector<Row> rows = rowsOf(*page()->document());
    int from = -1;
    int to = -1;
    for (const Row& row : rows) {
        if (row.words.contains(QStringLiteral("word1 "))) {
            from = static_cast<int>(row.top);
        }
        if (row.words.contains(QStringLiteral("word3000"))) {
            to = static_cast<int>(row.top);
        }
    }
    ASSERT_GT(to - from, 100 * 14);
    ASSERT_TRUE(wheelTo((from + to) / 2));
    const Place noted = noteReader();
    ASSERT_TRUE(noted.row.words.startsWith(QStringLiteral("word")));
    expectReaderAt(noted, "reading", QStringLiteral("long_message_read_at_400"));

    ASSERT_TRUE(resizeByWindowManager(QSize(900, 500)));
    expectReaderAt(noted, "widened to 900", QStringLiteral("long_message_widened_to_900"));
    ASSERT_TRUE(maximise());
    expectReaderAt(noted, "maximised", QStringLiteral("long_message_maximised"));
    ASSERT_TRUE(restore(900));
    expectReaderAt(noted, "restored");
    ASSERT_TRUE(resizeByWindowManager(QSize(400, 500)));
    expectReaderAt(noted, "narrowed back to 400");

    // He reads on, to where the view begins inside a row, and zooms in: the same part of the row is at the
    // top, then through a widening too.
    for (int notch = 0; notch < 10 && noteReader().offset <= 0; ++notch) {
        ASSERT_TRUE(turnWheel(*page(), 1));
    }
    const Place inRow = noteReader();
    ASSERT_GT(inRow.offset, 0);
    ASSERT_TRUE(pagetest::zoomIn(*page(), 2));
    expectReaderAt(inRow, "read on and zoomed in", QStringLiteral("long_message_zoomed_in"));
    ASSERT_TRUE(resizeByWindowManager(QSize(900, 500)));
    expectReaderAt(inRow, "zoomed and widened to 900", QStringLiteral("long_message_zoomed_and_widened"));
}

}  // namespace
}  // namespace quorvalen
