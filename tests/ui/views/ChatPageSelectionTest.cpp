// The chat page of a real chat window on a private X server managed by openbox, selected with the pointer as
// a reader selects: drags across runs of lines of both senders, downwards and upwards, a drag within one run,
// a drag over a room's lines, a double click on a word and a triple click on a line. Each time the
// selection's ends are where the drag began and ended, the screen shows the highlight exactly over the
// selected part of every line and nowhere else, and Ctrl+C (and the primary selection) give the selected
// text, one shown line a line, which pasted into the chat's input shows the same lines. Ctrl+A highlights the
// whole page, and a click then leaves nothing highlighted, also once the page is scrolled; a drag held above
// the page scrolls it.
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
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QPlainTextEdit>
#include <QRegion>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

using testsupport::waitFor;

/// Where a selection's end goes: offset units into the first occurrence of a text on the page.
struct Place {
    const char* text;
    int offset;
};

class ChatPageSelectionTest : public ::testing::Test, protected pagetest::ChatOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(openChat(Rect{160, 90, 600, 460}));
        QApplication::clipboard()->setText(QStringLiteral("nothing copied yet"));
    }
    void TearDown() override { closeChat(); }

    void reply(const char* text) {
        chatLines().appendIncomingMessage(String::fromUtf8(text), *view, u"Ann", &annAvatar);
    }
    void say(const char* text) {
        chatLines().appendOutgoingMessage(String::fromUtf8(text), *view, u"Me", u"me@example.org", String());
    }

    /// Runs of both senders, an information line and a line that wraps into a second row.
    void writeConversation() {
        say("first question from me");
        reply("an answer from Ann");
        reply("and more from Ann");
        say("a longer question whose words wrap into a second row of the page, as a longer message does when "
            "its words do not fit the width of the window");
        chatLines().appendInfoLine(u"Ann is away", *view, 0x808080);
        reply("the last answer");
        QCoreApplication::processEvents();
    }

    int positionOf(const Place& place) const {
        const QTextCursor found = page()->document()->find(QString::fromUtf8(place.text));
        EXPECT_FALSE(found.isNull()) << place.text;
        return found.selectionStart() + place.offset;
    }

    /// The screen point a reader presses to put an end of the selection at a document position: just right of
    /// the caret there, in the middle of its row.
    QPoint pointAt(int position) const {
        QTextCursor cursor(page()->document());
        cursor.setPosition(position);
        const QRect caret = page()->cursorRect(cursor);
        return page()->viewport()->mapToGlobal(QPoint(caret.left() + 1, caret.center().y()));
    }

    /// Drags with the left button held from one screen point to another, through a few points between.
    static bool drag(QPoint from, QPoint to) {
        if (!testsupport::movePointer(from) || !testsupport::xdotool({"mousedown", "1"}) ||
            !waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; })) {
            return false;
        }
        bool moved = true;
        for (int i = 1; i <= 6 && moved; ++i) {
            moved = testsupport::movePointer(from + (to - from) * i / 6);
        }
        return testsupport::xdotool({"mouseup", "1"}) && moved &&
               waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; });
    }

    /// What is wrong with the highlight on screen for the selection [start, end): a selected part of a row
    /// that is not mostly highlight (its glyphs are drawn over the highlight), or a highlighted pixel outside
    /// every selected part. Empty when the screen shows the selection exactly.
    std::vector<std::string> highlightFaults(const QImage& shown, int start, int end) const {
        const QRgb active = page()->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        const QRgb inactive = page()->palette().color(QPalette::Inactive, QPalette::Highlight).rgb();
        const auto lit = [&](int x, int y) {
            const QRgb pixel = shown.pixel(x, y) | 0xff000000u;
            return pixel == (active | 0xff000000u) || pixel == (inactive | 0xff000000u);
        };
        std::vector<std::string> faults;
        QRegion selected;
        QAbstractTextDocumentLayout* layout = page()->document()->documentLayout();
        for (QTextBlock block = page()->document()->begin(); block.isValid(); block = block.next()) {
            if (!block.isVisible()) {
                continue;
            }
            const QPointF origin =
                layout->blockBoundingRect(block).topLeft() - QPointF(0, page()->scrollTop());
            const std::string text = testsupport::withoutIsolates(block.text()).toStdString();
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                const QTextLine row = block.layout()->lineAt(i);
                const int rowStart = block.position() + row.textStart();
                const int from = std::max(start, rowStart);
                const int to = std::min(end, rowStart + row.textLength());
                if (from >= to || row.height() < 1) {
                    continue;
                }
                const qreal left = origin.x() + row.cursorToX(from - block.position());
                const qreal right = origin.x() + row.cursorToX(to - block.position());
                const QRectF rowRect = row.rect().translated(origin);
                const QRect part =
                    QRectF(QPointF(left, rowRect.top()), QPointF(right, rowRect.bottom())).toRect();
                selected += part.adjusted(-2, -1, 2, 1);
                // Qt highlights a whole row up to its text's end, without the space a wrapped row ends with.
                const QRect filled = part.intersected(QRectF(rowRect.left(), rowRect.top(),
                                                             row.naturalTextWidth(), rowRect.height())
                                                          .toRect())
                                         .intersected(shown.rect());
                int litPixels = 0;
                for (int y = filled.top(); y <= filled.bottom(); ++y) {
                    for (int x = filled.left(); x <= filled.right(); ++x) {
                        litPixels += lit(x, y) ? 1 : 0;
                    }
                }
                const int area = filled.isEmpty() ? 0 : filled.width() * filled.height();
                if (2 * litPixels < area) {
                    faults.push_back("row " + std::to_string(i) + " of \"" + text + "\", selected from x " +
                                     std::to_string(part.left()) + " to " + std::to_string(part.right()) +
                                     ", is highlighted at " + std::to_string(litPixels) + " of " +
                                     std::to_string(area) + " pixels");
                }
            }
        }
        int stray = 0;
        QPoint firstStray;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (lit(x, y) && !selected.contains(QPoint(x, y)) && stray++ == 0) {
                    firstStray = QPoint(x, y);
                }
            }
        }
        if (stray > 0) {
            faults.push_back(std::to_string(stray) +
                             " highlighted pixels outside the selection, the first at " +
                             std::to_string(firstStray.x()) + "," + std::to_string(firstStray.y()));
        }
        return faults;
    }

    /// Waits until the screen shows the selection [start, end) exactly; a failure naming what differs when it
    /// does not, and the screen's picture then.
    void expectHighlight(int start, int end, const std::string& state) {
        std::vector<std::string> faults;
        QImage shown;
        const bool exact = waitFor(
            [&] {
                shown = pagetest::onScreen(page()->viewport());
                faults = highlightFaults(shown, start, end);
                return faults.empty();
            },
            std::chrono::seconds(5));
        EXPECT_TRUE(exact) << state << ": " << (faults.empty() ? std::string() : faults.front()) << " ("
                           << faults.size() << " faults)";
        if (!exact) {
            testsupport::saveScreenshot(shown,
                                        QString::fromStdString("chat_page_selection_" + state + "_faulty"));
        }
    }

    /// Presses Ctrl+C in the window and waits for the clipboard to hold text (without isolate marks).
    void expectCopied(const QString& text) {
        ASSERT_TRUE(waitFor([&] { return view->window()->isActiveWindow(); }));
        ASSERT_TRUE(testsupport::xdotool({"key", "ctrl+c"}));
        QString copied;
        EXPECT_TRUE(waitFor([&] {
            copied = testsupport::withoutIsolates(QApplication::clipboard()->text());
            return copied == text;
        })) << "copied:\n"
            << copied.toStdString() << "\nexpected:\n"
            << text.toStdString();
    }

    QString selectionText() const {
        return testsupport::withoutIsolates(QApplication::clipboard()->text(QClipboard::Selection));
    }
};

struct DragCase {
    const char* name;
    Place from;
    Place to;
    const char* copied;
};

class ChatPageDragTest : public ChatPageSelectionTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ChatPageDragTest, TheDragSelectsAndCopiesWhatItPassedOver) {
    const DragCase& c = GetParam();
    writeConversation();
    const int from = positionOf(c.from);
    const int to = positionOf(c.to);
    ASSERT_EQ(page()->scrollTop(), page()->verticalScrollBar()->maximum());
    ASSERT_TRUE(page()->viewport()->rect().contains(page()->viewport()->mapFromGlobal(pointAt(from))));
    ASSERT_TRUE(page()->viewport()->rect().contains(page()->viewport()->mapFromGlobal(pointAt(to))));

    ASSERT_TRUE(drag(pointAt(from), pointAt(to)));

    EXPECT_EQ(page()->selectionAnchor(), from);
    EXPECT_EQ(page()->selectionPosition(), to);
    expectHighlight(std::min(from, to), std::max(from, to), c.name);
    EXPECT_FALSE(testsupport::saveScreenshot(
                     view->window(), QStringLiteral("chat_page_selection_%1").arg(QString::fromUtf8(c.name)))
                     .isNull());
    const QString copied = QString::fromUtf8(c.copied);
    if (QApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(selectionText().toStdString(), copied.toStdString()) << "the primary selection";
    }
    expectCopied(copied);

    // Pasted into the chat's input, the same lines.
    QPlainTextEdit* input = view->inputEdit();
    ASSERT_TRUE(testsupport::clickAt(input->mapToGlobal(input->rect().center())));
    ASSERT_TRUE(waitFor([&] { return input->hasFocus(); }));
    ASSERT_TRUE(testsupport::xdotool({"key", "ctrl+v"}));
    EXPECT_TRUE(waitFor([&] { return testsupport::withoutIsolates(input->toPlainText()) == copied; }))
        << input->toPlainText().toStdString();
}

const DragCase kDrags[] = {
    {"down_across_runs_of_both_senders",
     {"question from me", 3},
     {"second row of the page", 10},
     "stion from me\nAnn: an answer from Ann\nand more from Ann\nMe: a longer question whose words wrap into "
     "a "
     "second row"},
    {"up_across_runs_of_both_senders",
     {"the last answer", 8},
     {"an answer from Ann", 3},
     "answer from Ann\nand more from Ann\nMe: a longer question whose words wrap into a second row of the "
     "page, "
     "as a longer message does when its words do not fit the width of the window\nAnn is away\nAnn: the "
     "last"},
    {"within_one_run", {"an answer from Ann", 6}, {"and more from Ann", 8}, "wer from Ann\nand more"},
};

INSTANTIATE_TEST_SUITE_P(Drags, ChatPageDragTest, ::testing::ValuesIn(kDrags),
                         [](const ::testing::TestParamInfo<DragCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ChatPageSelectionTest, ADragOverARoomsLinesSelectsWhatItPassedOver) {
    page()->clear();
    ChatLines lines = chatLines();
    lines.appendRoomLine(u"good morning all", u"ann", *view, u"[10:01]", 0x808080, 0x0000c0, 0x000000, false);
    lines.appendRoomLine(u"morning ann", u"bob", *view, u"[10:02]", 0x808080, 0x00c000, 0x000000, false);
    lines.appendRoomLine(u"who is in today?", u"carol", *view, u"[10:03]", 0x808080, 0xc00000, 0x000000,
                         true);
    QCoreApplication::processEvents();
    const int from = positionOf({"morning all", 3});
    const int to = positionOf({"is in today", 2});

    ASSERT_TRUE(drag(pointAt(from), pointAt(to)));

    EXPECT_EQ(page()->selectionAnchor(), from);
    EXPECT_EQ(page()->selectionPosition(), to);
    expectHighlight(from, to, "room");
    EXPECT_FALSE(
        testsupport::saveScreenshot(view->window(), QStringLiteral("chat_page_selection_room")).isNull());
    expectCopied(QStringLiteral("ning all\n[10:02] bob morning ann\n[10:03] carol who is"));
}

struct ClicksCase {
    const char* name;
    int clicks;
    const char* copied;
};

class ChatPageClicksTest : public ChatPageSelectionTest, public ::testing::WithParamInterface<ClicksCase> {};

// A double click selects the word under the pointer, a triple click its line (with the line break, which
// gives no further line of text).
TEST_P(ChatPageClicksTest, SelectTheWordOrTheLine) {
    const ClicksCase& c = GetParam();
    writeConversation();
    const int word = positionOf({"answer from Ann", 0});
    const QTextBlock line = page()->document()->findBlock(word);
    const int from = c.clicks == 2 ? word : line.position();
    const int to = c.clicks == 2 ? word + 6 : line.position() + line.length();
    ASSERT_TRUE(testsupport::movePointer(pointAt(word + 2)));
    ASSERT_TRUE(testsupport::xdotool({"click", "--repeat", std::to_string(c.clicks), "--delay", "60", "1"}));
    ASSERT_TRUE(waitFor([&] {
        return std::max(page()->selectionAnchor(), page()->selectionPosition()) == to &&
               QGuiApplication::mouseButtons() == Qt::NoButton;
    }));

    EXPECT_EQ(std::min(page()->selectionAnchor(), page()->selectionPosition()), from);
    expectHighlight(from, to, c.name);
    EXPECT_FALSE(testsupport::saveScreenshot(
                     view->window(), QStringLiteral("chat_page_selection_%1").arg(QString::fromUtf8(c.name)))
                     .isNull());
    if (QApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(selectionText().toStdString(), c.copied) << "the primary selection";
    }
    expectCopied(QString::fromUtf8(c.copied));
}

const ClicksCase kClicks[] = {
    {"double_click_word", 2, "answer"},
    {"triple_click_line", 3, "Ann: an answer from Ann"},
};

INSTANTIATE_TEST_SUITE_P(Clicks, ChatPageClicksTest, ::testing::ValuesIn(kClicks),
                         [](const ::testing::TestParamInfo<ClicksCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ChatPageSelectionTest, CtrlAHighlightsThePageAndAClickLeavesNothingHighlighted) {
    int exchanges = 0;
    while (page()->scrollHeight() < 3 * page()->clientHeight() || exchanges < 12) {
        say(QStringLiteral("question %1 from me").arg(exchanges).toUtf8().constData());
        reply(QStringLiteral("answer %1 from Ann").arg(exchanges).toUtf8().constData());
        ++exchanges;
    }
    QCoreApplication::processEvents();
    const QByteArray lastQuestion = QStringLiteral("question %1 from me").arg(exchanges - 1).toUtf8();
    const QByteArray lastAnswer = QStringLiteral("answer %1 from Ann").arg(exchanges - 1).toUtf8();
    const int end = page()->document()->characterCount() - 1;
    // A click into the page activates the window; the keys go to it.
    ASSERT_TRUE(testsupport::clickAt(pointAt(positionOf({lastAnswer.constData(), 3}))));
    ASSERT_TRUE(waitFor([&] { return view->window()->isActiveWindow(); }));
    ASSERT_TRUE(testsupport::xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(waitFor([&] { return page()->selectionPosition() == end; }));
    EXPECT_EQ(page()->selectionAnchor(), 0);
    expectHighlight(0, end, "all");
    EXPECT_FALSE(
        testsupport::saveScreenshot(view->window(), QStringLiteral("chat_page_selection_all")).isNull());
    // The page's lines, one a line: its first, empty line (a no-break space), then every message.
    QStringList lines = {QStringLiteral(" ")};
    for (int i = 0; i < exchanges; ++i) {
        lines << QStringLiteral("Me: question %1 from me").arg(i)
              << QStringLiteral("Ann: answer %1 from Ann").arg(i);
    }
    expectCopied(lines.join(QLatin1Char('\n')));

    // Away from the first click, so that it is no double click.
    ASSERT_TRUE(testsupport::clickAt(pointAt(positionOf({lastQuestion.constData(), 6}))));
    ASSERT_TRUE(waitFor([&] { return !page()->hasSelection(); }));
    expectHighlight(0, 0, "all_then_click");
    EXPECT_FALSE(
        testsupport::saveScreenshot(view->window(), QStringLiteral("chat_page_selection_all_then_click"))
            .isNull());

    // Scrolled by the wheel, the page shows no highlight either (a stale one used to scroll into view).
    for (int notch = 0; notch < 4; ++notch) {
        const int before = page()->scrollTop();
        ASSERT_TRUE(testsupport::xdotool({"click", "4"}));
        ASSERT_TRUE(waitFor([&] { return page()->scrollTop() < before; }));
    }
    expectHighlight(0, 0, "all_then_click_scrolled");
    EXPECT_FALSE(testsupport::saveScreenshot(view->window(),
                                             QStringLiteral("chat_page_selection_all_then_click_scrolled"))
                     .isNull());
}

// A drag held above the page scrolls it, as in a text view, and the selection follows to the lines scrolled
// into view.
TEST_F(ChatPageSelectionTest, ADragHeldAboveThePageScrollsItAndSelectsOn) {
    int exchanges = 0;
    while (page()->scrollHeight() < 4 * page()->clientHeight() || exchanges < 16) {
        say(QStringLiteral("question %1 from me").arg(exchanges).toUtf8().constData());
        reply(QStringLiteral("answer %1 from Ann").arg(exchanges).toUtf8().constData());
        ++exchanges;
    }
    QCoreApplication::processEvents();
    const int bottom = page()->scrollTop();
    const int topBefore = page()->cursorForPosition(QPoint(0, 0)).position();
    const int from =
        positionOf({QStringLiteral("answer %1 from Ann").arg(exchanges - 1).toUtf8().constData(), 4});
    const QPoint above = page()->viewport()->mapToGlobal(QPoint(page()->viewport()->width() / 2, -12));

    ASSERT_TRUE(testsupport::movePointer(pointAt(from)));
    ASSERT_TRUE(testsupport::xdotool({"mousedown", "1"}));
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
    const bool scrolled = testsupport::movePointer(pointAt(from) + (above - pointAt(from)) / 2) &&
                          testsupport::movePointer(above) &&
                          waitFor([&] { return page()->scrollTop() < bottom - page()->clientHeight(); });
    ASSERT_TRUE(testsupport::xdotool({"mouseup", "1"}));
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
    ASSERT_TRUE(scrolled) << "the page did not scroll while the drag was held above it";

    const int to = page()->selectionPosition();
    EXPECT_EQ(page()->selectionAnchor(), from);
    EXPECT_LT(to, topBefore) << "the selection did not follow the lines scrolled into view";
    expectHighlight(to, from, "held_above");
    EXPECT_FALSE(testsupport::saveScreenshot(view->window(), QStringLiteral("chat_page_selection_held_above"))
                     .isNull());
    // The text of the selected range, one shown line a line: the page's own characters there, without the
    // breaks between runs and before the first selected character (empty lines here, as no shown line is
    // empty) and without the avatars.
    QStringList lines;
    for (QString line : page()->document()->toPlainText().mid(to, from - to).split(QLatin1Char('\n'))) {
        line = testsupport::withoutIsolates(line).remove(QChar::ObjectReplacementCharacter);
        if (!line.isEmpty()) {
            lines << line;
        }
    }
    ASSERT_GT(lines.size(), 10);
    expectCopied(lines.join(QLatin1Char('\n')));
}

// A drag that starts on the selection takes its text out, as from a text view: dropped on the chat's input,
// the input holds the selected lines, and the page keeps its selection. A click on the selection clears it.
TEST_F(ChatPageSelectionTest, ADragFromTheSelectionDropsItsTextAndAClickOnItClearsIt) {
    writeConversation();
    const int from = positionOf({"question from me", 3});
    const int to = positionOf({"and more from Ann", 8});
    ASSERT_TRUE(drag(pointAt(from), pointAt(to)));
    ASSERT_EQ(page()->selectionPosition(), to);
    QPlainTextEdit* input = view->inputEdit();
    const QPoint grip = pointAt(positionOf({"an answer from Ann", 4}));
    const QPoint target = input->mapToGlobal(input->rect().center());

    // Qt runs a drag in a loop of its own until the drop: the rest of the gesture is made from that loop,
    // once the drag is on.
    bool carried = false;
    QTimer gesture;
    QObject::connect(&gesture, &QTimer::timeout, [&] {
        if (carried || page()->findChild<QDrag*>() == nullptr) {
            return;
        }
        carried = true;
        gesture.stop();
        EXPECT_TRUE(testsupport::movePointer((grip + target) / 2) && testsupport::movePointer(target) &&
                    testsupport::movePointer(target + QPoint(4, 0)) &&
                    testsupport::xdotool({"mouseup", "1"}));
    });
    ASSERT_TRUE(testsupport::movePointer(grip));
    ASSERT_TRUE(testsupport::xdotool({"mousedown", "1"}));
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
    gesture.start(10);
    ASSERT_TRUE(testsupport::movePointer(grip + QPoint(0, 30)));
    const QString copied = QStringLiteral("stion from me\nAnn: an answer from Ann\nand more");
    EXPECT_TRUE(waitFor([&] { return testsupport::withoutIsolates(input->toPlainText()) == copied; }))
        << input->toPlainText().toStdString();
    if (!carried) {
        gesture.stop();
        ADD_FAILURE() << "no drag started from the selection";
        ASSERT_TRUE(testsupport::xdotool({"mouseup", "1"}));
    }
    EXPECT_EQ(page()->selectionAnchor(), from);
    EXPECT_EQ(page()->selectionPosition(), to);
    expectHighlight(from, to, "dragged_out");
    EXPECT_FALSE(
        testsupport::saveScreenshot(view->window(), QStringLiteral("chat_page_selection_dragged_out"))
            .isNull());

    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
    ASSERT_TRUE(testsupport::clickAt(pointAt(positionOf({"and more from Ann", 2}))));
    ASSERT_TRUE(waitFor([&] { return !page()->hasSelection(); }));
    expectHighlight(0, 0, "clicked_on");
}

}  // namespace
}  // namespace quorvalen
