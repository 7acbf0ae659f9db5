// The chat page of a real chat window on a private X server managed by openbox, selected with the pointer as
// a reader selects: drags across runs of lines of both senders, downwards and upwards, a drag within one run,
// a drag over a room's lines, a double click on a word and a triple click on a line. Each time the
// selection's ends are where the drag began and ended, the screen shows the highlight exactly over the
// selected part of every line and nowhere else, and Ctrl+C (and the primary selection) give the selected
// text, one shown line a line, which pasted into the chat's input shows the same lines. Ctrl+A highlights the
// whole page, and a click then leaves nothing highlighted, also once the page is scrolled; a drag held above
// the page scrolls it. Where no text stands (the strip beside an avatar under a message's row, beside a
// line's end, above the page) a drag's release, a shift+click and every step of a slow drag mean the nearest
// line, never the page's end. Lines that arrive after a selection stay out of it, a smiley is copied as its
// code, and a cleared page has nothing to select. Nothing written after a click (below the last line, beside
// its end, on a "more" link) or after Clear becomes selected, on a chat's page or a room's.
#include "ChatPageOnScreen.h"
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/ShownText.h"

#include "app/ChatLines.h"
#include "platform/QtText.h"
#include "ui/toolkit/NearestTextPosition.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegion>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

using pagetest::CtrlKeysSeen;
using testsupport::ReleasesSeen;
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

    /// A message from Ann too long to show at once: its end ("THE END") waits behind a "more" link, the last
    /// text of the page.
    void replyAtLength() {
        QString text;
        while (text.size() < 5000) {
            text += QStringLiteral("many words of a long message ");
        }
        reply((text + QStringLiteral("THE END")).toUtf8().constData());
        QCoreApplication::processEvents();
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

    QPoint pointAt(int position) const { return pagetest::pointAt(*page(), position); }
    static bool drag(QPoint from, QPoint to) { return pagetest::drag(from, to); }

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

    /// A room's page: its two first lines, from ann and bob.
    void writeRoomMorning() {
        page()->clear();
        ChatLines lines = chatLines();
        lines.appendRoomLine(u"good morning all", u"ann", *view, u"[10:01]", 0x808080, 0x0000c0, 0x000000,
                             false);
        lines.appendRoomLine(u"morning ann", u"bob", *view, u"[10:02]", 0x808080, 0x00c000, 0x000000, false);
    }

    /// Presses Ctrl+C in the window and waits until it was handled; the clipboard keeps what it held.
    void expectCtrlCCopiesNothing() {
        ASSERT_TRUE(waitFor([&] { return view->window()->isActiveWindow(); }));
        CtrlKeysSeen copies(Qt::Key_C);
        // Seen by the whole program: the key goes to whichever widget has the focus (the window sees it
        // first).
        qApp->installEventFilter(&copies);
        ASSERT_TRUE(testsupport::xdotool({"key", "ctrl+c"}));
        ASSERT_TRUE(waitFor([&] { return copies.count >= 1; }));
        qApp->removeEventFilter(&copies);
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "nothing copied yet");
    }

    /// Clicks at a screen point and waits until the page has handled the click, so that lines written next
    /// come after it.
    void clickOnThePage(QPoint point) {
        ReleasesSeen releases;
        page()->viewport()->installEventFilter(&releases);
        ASSERT_TRUE(testsupport::clickAt(point));
        ASSERT_TRUE(waitFor([&] { return releases.count == 1; })) << "the page did not see the click";
        page()->viewport()->removeEventFilter(&releases);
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
    writeRoomMorning();
    chatLines().appendRoomLine(u"who is in today?", u"carol", *view, u"[10:03]", 0x808080, 0xc00000, 0x000000,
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

// A double click selects the word under the pointer, a triple click its line.
TEST_P(ChatPageClicksTest, SelectTheWordOrTheLine) {
    const ClicksCase& c = GetParam();
    writeConversation();
    const int word = positionOf({"answer from Ann", 0});
    const QTextBlock line = page()->document()->findBlock(word);
    const int from = c.clicks == 2 ? word : line.position();
    const int to = c.clicks == 2 ? word + 6 : line.position() + line.length() - 1;
    ASSERT_TRUE(testsupport::multiClickAt(pointAt(word + 2), c.clicks));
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
    // The page's text: from its first message to the end of its last (not its blank first line).
    const int start = page()->document()->findBlock(positionOf({"question 0 from me", 0})).position();
    const QTextBlock lastBlock = page()->document()->findBlock(positionOf({lastAnswer.constData(), 0}));
    const int end = lastBlock.position() + lastBlock.length() - 1;
    // A click into the page activates the window; the keys go to it.
    ASSERT_TRUE(testsupport::clickAt(pointAt(positionOf({lastAnswer.constData(), 3}))));
    ASSERT_TRUE(waitFor([&] { return view->window()->isActiveWindow(); }));
    ASSERT_TRUE(testsupport::xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(waitFor([&] { return page()->selectionPosition() == end; }));
    EXPECT_EQ(page()->selectionAnchor(), start);
    expectHighlight(start, end, "all");
    EXPECT_FALSE(
        testsupport::saveScreenshot(view->window(), QStringLiteral("chat_page_selection_all")).isNull());
    // The page's messages, one a line.
    QStringList lines;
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
    ASSERT_TRUE(testsupport::pressButton());
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
    const bool scrolled = testsupport::movePointer(pointAt(from) + (above - pointAt(from)) / 2) &&
                          testsupport::movePointer(above) &&
                          waitFor([&] { return page()->scrollTop() < bottom - page()->clientHeight(); });
    ASSERT_TRUE(testsupport::releaseButton());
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
                    testsupport::releaseButton());
    });
    ASSERT_TRUE(testsupport::movePointer(grip));
    ASSERT_TRUE(testsupport::pressButton());
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
    gesture.start(10);
    ASSERT_TRUE(testsupport::movePointer(grip + QPoint(0, 30)));
    const QString copied = QStringLiteral("stion from me\nAnn: an answer from Ann\nand more");
    EXPECT_TRUE(waitFor([&] { return testsupport::withoutIsolates(input->toPlainText()) == copied; }))
        << input->toPlainText().toStdString();
    if (!carried) {
        gesture.stop();
        ADD_FAILURE() << "no drag started from the selection";
        ASSERT_TRUE(testsupport::releaseButton());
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

// A press drags the selection out only where the page shows it: a press on an avatar inside the selection's
// lines (which no highlight covers) starts a new selection there, as anywhere else beside the highlight.
TEST_F(ChatPageSelectionTest, APressOnAnAvatarInsideTheSelectionSelectsAnew) {
    writeConversation();
    ASSERT_TRUE(
        drag(pointAt(positionOf({"question from me", 3})), pointAt(positionOf({"the last answer", 4}))));
    const QTextBlock annFirst = page()->document()->findBlock(positionOf({"an answer from Ann", 0}));
    const QRectF row = annFirst.layout()->lineAt(0).rect().translated(
        page()->document()->documentLayout()->blockBoundingRect(annFirst).topLeft());
    // Left of the row, where the run's avatar stands beside it.
    const QPoint onAvatar(qRound(row.left()) - 20, qRound(row.top()) + 4);
    const int pressedAt = nearestTextPosition(*page()->document(), onAvatar);
    const QPoint viewportPoint = onAvatar - QPoint(0, page()->scrollTop());
    ASSERT_TRUE(page()->viewport()->rect().contains(viewportPoint));
    const int to = positionOf({"and more from Ann", 8});

    // A drag that starts would hold the pointer until its drop: it is let go at once, and noted.
    bool draggedOut = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!draggedOut && page()->findChild<QDrag*>() != nullptr) {
            draggedOut = true;
            EXPECT_TRUE(testsupport::releaseButton());
        }
    });
    watch.start(10);
    ASSERT_TRUE(drag(page()->viewport()->mapToGlobal(viewportPoint), pointAt(to)));
    watch.stop();

    EXPECT_FALSE(draggedOut) << "the press dragged the selection out";
    EXPECT_EQ(page()->selectionAnchor(), pressedAt);
    EXPECT_EQ(page()->selectionPosition(), to);
    expectHighlight(pressedAt, to, "pressed_on_an_avatar_inside_it");
    EXPECT_FALSE(testsupport::saveScreenshot(
                     view->window(), QStringLiteral("chat_page_selection_pressed_on_an_avatar_inside_it"))
                     .isNull());
}

/// Short messages of both senders, one row each: every message a run of its own, with its avatar beside it,
/// which stands lower than the text's row. Message n (from 1) reads "line n: short words stone west".
class ChatPageShortLinesTest : public ChatPageSelectionTest {
protected:
    static constexpr int kLines = 5;

    void writeShortLines() {
        for (int n = 1; n <= kLines; ++n) {
            const QByteArray text = QStringLiteral("line %1: short words stone west").arg(n).toUtf8();
            n % 2 == 1 ? say(text.constData()) : reply(text.constData());
        }
        QCoreApplication::processEvents();
    }

    /// The block of message n's text, and where the page shows it.
    QTextBlock line(int n) const {
        return page()->document()->findBlock(
            positionOf({QStringLiteral("line %1:").arg(n).toUtf8().constData(), 0}));
    }
    int lineStart(int n) const { return line(n).position(); }
    int lineEnd(int n) const { return line(n).position() + line(n).length() - 1; }
    /// Message n's row of text in the viewport.
    QRect rowOf(int n) const {
        const QTextBlock block = line(n);
        QTextLine row = block.layout()->lineAt(0);
        const QPointF origin = page()->document()->documentLayout()->blockBoundingRect(block).topLeft() -
                               QPointF(0, page()->scrollTop());
        return row.rect().translated(origin).toRect();
    }
    /// A viewport point in the strip beside message n's avatar, below its row of text.
    QPoint besideAvatarBelow(int n) const {
        const QRect row = rowOf(n);
        return QPoint(row.left() + 60, row.bottom() + 6);
    }
    QPoint global(QPoint viewportPoint) const { return page()->viewport()->mapToGlobal(viewportPoint); }
    /// Whether a viewport point is over text of the page.
    bool overText(QPoint viewportPoint) const {
        return page()->document()->documentLayout()->hitTest(viewportPoint + QPoint(0, page()->scrollTop()),
                                                             Qt::ExactHit) >= 0;
    }
};

/// Where a drag is released, beside the text of message n.
enum class Beside { AvatarBelowTheText, TheLinesEnd, AboveThePage };

struct ReleaseCase {
    const char* name;
    int pressed;  ///< the message pressed on, at "st|one"
    Beside where;
    int line;          ///< the message the drag is released beside
    bool toLineStart;  ///< the selection's end goes to the message's start, else to its end
    int endLine;
    const char* copied;
};

class ChatPageReleaseTest : public ChatPageShortLinesTest,
                            public ::testing::WithParamInterface<ReleaseCase> {};

// A drag released where there is no text, beside an avatar under a message's row, beside a line's end or just
// above the page, ends at the nearest text: the message there (its end) or the next one (its start), the
// first message above the page. Never at the page's end or start.
TEST_P(ChatPageReleaseTest, ADragReleasedBesideTheTextEndsAtTheNearestLine) {
    const ReleaseCase& c = GetParam();
    writeShortLines();
    ASSERT_LE(page()->scrollHeight(), page()->clientHeight()) << "the page must not scroll";
    const QTextBlock pressedLine = line(c.pressed);
    const int from = pressedLine.position() + pressedLine.text().indexOf(QStringLiteral("stone")) + 2;
    QPoint release;
    switch (c.where) {
        case Beside::AvatarBelowTheText:
            release = besideAvatarBelow(c.line);
            ASSERT_LT(release.y(), rowOf(c.line + 1).top()) << "the point is above the next message";
            break;
        case Beside::TheLinesEnd:
            release = QPoint(page()->viewport()->width() - 12, rowOf(c.line).center().y());
            break;
        case Beside::AboveThePage:
            release = QPoint(page()->viewport()->width() / 2, -6);
            break;
    }
    ASSERT_FALSE(overText(release));
    const int to = c.toLineStart ? lineStart(c.endLine) : lineEnd(c.endLine);
    ASSERT_TRUE(drag(pointAt(from), global(release)));

    EXPECT_EQ(page()->selectionAnchor(), from);
    EXPECT_EQ(page()->selectionPosition(), to);
    expectHighlight(std::min(from, to), std::max(from, to), std::string("release_") + c.name);
    EXPECT_FALSE(
        testsupport::saveScreenshot(
            view->window(), QStringLiteral("chat_page_selection_release_%1").arg(QString::fromUtf8(c.name)))
            .isNull());
    expectCopied(QString::fromUtf8(c.copied));
}

const ReleaseCase kReleases[] = {
    {"beside_avatar_down", 1, Beside::AvatarBelowTheText, 3, false, 3,
     "one west\nAnn: line 2: short words stone west\nMe: line 3: short words stone west"},
    {"beside_avatar_up", 5, Beside::AvatarBelowTheText, 2, true, 3,
     "Me: line 3: short words stone west\nAnn: line 4: short words stone west\nMe: line 5: short words st"},
    {"beside_line_end_down", 2, Beside::TheLinesEnd, 4, false, 4,
     "one west\nMe: line 3: short words stone west\nAnn: line 4: short words stone west"},
    {"above_the_page", 3, Beside::AboveThePage, 1, true, 1,
     "Me: line 1: short words stone west\nAnn: line 2: short words stone west\nMe: line 3: short words st"},
};

INSTANTIATE_TEST_SUITE_P(Releases, ChatPageReleaseTest, ::testing::ValuesIn(kReleases),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) {
                             return std::string(info.param.name);
                         });

// A click on a message, then a shift+click in the strip beside an avatar under a later message's row: the
// selection runs from the click to the end of that message, as a drag released there does.
TEST_F(ChatPageShortLinesTest, AShiftClickBesideAnAvatarSelectsToTheMessageThere) {
    writeShortLines();
    const QTextBlock first = line(1);
    // "sto|ne": not where a drag of another test pressed, which Qt could take for the second click of a
    // double click.
    const int from = first.position() + first.text().indexOf(QStringLiteral("stone")) + 3;
    ASSERT_TRUE(testsupport::clickAt(pointAt(from)));
    ASSERT_TRUE(
        waitFor([&] { return view->window()->isActiveWindow() && page()->selectionAnchor() == from; }));
    const QPoint strip = besideAvatarBelow(3);
    ASSERT_FALSE(overText(strip));

    ASSERT_TRUE(testsupport::movePointer(global(strip)));
    ASSERT_TRUE(testsupport::xdotool({"keydown", "shift"}));
    const bool clicked = testsupport::click();
    ASSERT_TRUE(testsupport::xdotool({"keyup", "shift"}));
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(
        waitFor([&] { return page()->hasSelection() && QGuiApplication::mouseButtons() == Qt::NoButton; }));

    EXPECT_EQ(page()->selectionAnchor(), from);
    EXPECT_EQ(page()->selectionPosition(), lineEnd(3));
    expectHighlight(from, lineEnd(3), "shift_click_beside_avatar");
    EXPECT_FALSE(testsupport::saveScreenshot(view->window(),
                                             QStringLiteral("chat_page_selection_shift_click_beside_avatar"))
                     .isNull());
    expectCopied(
        QStringLiteral("ne west\nAnn: line 2: short words stone west\nMe: line 3: short words stone west"));
}

/// Records where the pointer last moved over a widget, as the widget saw it.
class MoveSeen : public QObject {
public:
    std::optional<QPoint> last;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            last = static_cast<QMouseEvent*>(event)->position().toPoint();
        }
        return QObject::eventFilter(watched, event);
    }
};

class ChatPageSlowDragTest : public ChatPageShortLinesTest, public ::testing::WithParamInterface<bool> {};

// A drag moved a few pixels at a time from the first message to the last (or back), over the strips beside
// the avatars: at every step the page paints only between the press and the pointer's line, nothing of a
// message that starts below the pointer (dragging down) or ends above it (dragging up).
TEST_P(ChatPageSlowDragTest, NeverPaintsPastThePointersLine) {
    const bool down = GetParam();
    writeShortLines();
    const int first = down ? 1 : kLines;
    const int last = down ? kLines : 1;
    const QPoint from(rowOf(first).left() + 40, rowOf(first).center().y());
    const QPoint to(from.x(), rowOf(last).center().y());
    MoveSeen seen;
    page()->viewport()->installEventFilter(&seen);
    ASSERT_TRUE(testsupport::movePointer(global(from)));
    ASSERT_TRUE(testsupport::pressButton());
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
    const int pressed = page()->selectionAnchor();

    QAbstractTextDocumentLayout* layout = page()->document()->documentLayout();
    int steps = 0;
    int faults = 0;
    for (QPoint at = from; at != to;) {
        at.ry() += down ? std::min(3, to.y() - at.y()) : std::max(-3, to.y() - at.y());
        ASSERT_TRUE(testsupport::movePointer(global(at)));
        ASSERT_TRUE(waitFor([&] { return seen.last == at; }))
            << "the page never saw the pointer at " << at.y();
        ++steps;
        // The bound: the start of the first message whose text starts below the pointer, dragging down; the
        // end of the last message whose text ends above it, dragging up.
        const qreal y = at.y() + page()->scrollTop();
        std::optional<int> bound;
        for (int n = 1; n <= kLines; ++n) {
            const QRectF rect = layout->blockBoundingRect(line(n));
            if (down && rect.top() > y && !bound.has_value()) {
                bound = lineStart(n);
            } else if (!down && rect.bottom() < y) {
                bound = lineEnd(n);
            }
        }
        const QList<QTextEdit::ExtraSelection> painted = page()->extraSelections();
        if (!bound.has_value() || painted.isEmpty()) {
            continue;
        }
        const int from = painted.first().cursor.selectionStart();
        const int to = painted.last().cursor.selectionEnd();
        if (down ? (from < pressed || to > *bound) : (from < *bound || to > pressed)) {
            ADD_FAILURE() << "with the pointer at y " << at.y() << " the highlight runs from " << from
                          << " to " << to << ", beyond the press at " << pressed
                          << " or the pointer's line at " << *bound;
            if (++faults == 3) {
                break;
            }
        }
    }
    ASSERT_TRUE(testsupport::releaseButton());
    ASSERT_TRUE(waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
    page()->viewport()->removeEventFilter(&seen);
    EXPECT_GT(steps, 40);

    // Released on the last message's row: from the press to there.
    const int anchor = page()->selectionAnchor();
    const int position = page()->selectionPosition();
    EXPECT_EQ(line(first).position(), page()->document()->findBlock(anchor).position());
    EXPECT_EQ(line(last).position(), page()->document()->findBlock(position).position());
    expectHighlight(std::min(anchor, position), std::max(anchor, position), down ? "slow_down" : "slow_up");
    EXPECT_FALSE(
        testsupport::saveScreenshot(view->window(), down ? QStringLiteral("chat_page_selection_slow_down")
                                                         : QStringLiteral("chat_page_selection_slow_up"))
            .isNull());
}

INSTANTIATE_TEST_SUITE_P(Directions, ChatPageSlowDragTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "down" : "up");
                         });

class ChatPageLaterLinesTest : public ChatPageSelectionTest, public ::testing::WithParamInterface<bool> {};

// A selection that reaches the end of the page, by a drag to after the last line or by Ctrl+A, keeps its ends
// when lines arrive: they are not shown selected and not copied. A smiley is copied as its code.
TEST_P(ChatPageLaterLinesTest, LinesWrittenAfterTheSelectionStayOutOfIt) {
    const bool selectAll = GetParam();
    say("hello :-) here");
    reply("first answer");
    say("second question");
    QCoreApplication::processEvents();
    ASSERT_EQ(page()->document()->find(QStringLiteral(":-)")).isNull(), true)
        << "the smiley shows as a picture";
    const int hello = positionOf({"hello", 0});
    const QTextBlock lastLine = page()->document()->findBlock(positionOf({"second question", 0}));
    const int end = lastLine.position() + lastLine.length() - 1;
    int start = hello + 2;
    QString copied = QStringLiteral("llo :-) here\nAnn: first answer\nMe: second question");
    if (selectAll) {
        start = page()->document()->findBlock(hello).position();
        copied = QStringLiteral("Me: hello :-) here\nAnn: first answer\nMe: second question");
        ASSERT_TRUE(testsupport::clickAt(pointAt(positionOf({"first answer", 3}))));
        ASSERT_TRUE(waitFor([&] { return view->window()->isActiveWindow(); }));
        ASSERT_TRUE(testsupport::xdotool({"key", "ctrl+a"}));
        ASSERT_TRUE(waitFor([&] { return page()->selectionPosition() == end; }));
    } else {
        // Released below the last line, at the foot of the page.
        const QPoint foot(page()->viewport()->width() / 2, page()->viewport()->height() - 3);
        ASSERT_TRUE(drag(pointAt(start), page()->viewport()->mapToGlobal(foot)));
    }
    EXPECT_EQ(std::min(page()->selectionAnchor(), page()->selectionPosition()), start);
    EXPECT_EQ(std::max(page()->selectionAnchor(), page()->selectionPosition()), end);
    expectCopied(copied);

    reply("a later answer");
    say("a later question");
    reply("the latest answer");
    QCoreApplication::processEvents();
    ASSERT_FALSE(page()->document()->find(QStringLiteral("the latest answer")).isNull());

    EXPECT_EQ(std::min(page()->selectionAnchor(), page()->selectionPosition()), start);
    EXPECT_EQ(std::max(page()->selectionAnchor(), page()->selectionPosition()), end);
    const std::string state = selectAll ? "all_then_lines" : "dragged_to_end_then_lines";
    expectHighlight(start, end, state);
    EXPECT_FALSE(
        testsupport::saveScreenshot(
            view->window(), QStringLiteral("chat_page_selection_%1").arg(QString::fromStdString(state)))
            .isNull());
    expectCopied(copied);
}

INSTANTIATE_TEST_SUITE_P(Selections, ChatPageLaterLinesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ctrl_a" : "drag_to_the_end");
                         });

// Once the page is cleared (what the page menu's Clear does), Ctrl+A finds no text: nothing is highlighted
// and Ctrl+C leaves the clipboard as it was.
TEST_F(ChatPageSelectionTest, CtrlAOnAClearedPageSelectsNothing) {
    writeConversation();
    page()->clear();
    QCoreApplication::processEvents();
    ASSERT_TRUE(testsupport::clickAt(page()->viewport()->mapToGlobal(page()->viewport()->rect().center())));
    ASSERT_TRUE(waitFor([&] { return view->window()->isActiveWindow() && page()->hasFocus(); }));
    CtrlKeysSeen copies(Qt::Key_C);
    page()->installEventFilter(&copies);

    ASSERT_TRUE(testsupport::xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(testsupport::xdotool({"key", "ctrl+c"}));
    ASSERT_TRUE(waitFor([&] { return copies.count == 1; }));
    page()->removeEventFilter(&copies);

    EXPECT_FALSE(page()->hasSelection());
    EXPECT_TRUE(page()->extraSelections().isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("nothing copied yet"));
    expectHighlight(0, 0, "cleared_then_all");
    EXPECT_FALSE(
        testsupport::saveScreenshot(view->window(), QStringLiteral("chat_page_selection_cleared_then_all"))
            .isNull());
}

/// What the reader does before the same sender's next lines arrive.
enum class BeforeLines {
    ClickBelowTheLastLine,
    ClickBesideTheLastLinesEnd,
    ClickOnMore,
    ClearAfterASelection
};

struct BeforeLinesCase {
    const char* name;
    BeforeLines what;
};

class ChatPageClickThenLinesTest : public ChatPageSelectionTest,
                                   public ::testing::WithParamInterface<BeforeLinesCase> {
protected:
    /// Chooses Clear from the page's menu, opened by the right button. The menu runs a loop of its own until
    /// it closes: Clear is clicked from that loop, once the menu shows.
    void clearByTheMenu() {
        bool clicked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (clicked || menu == nullptr || !menu->isVisible()) {
                return;
            }
            clicked = true;
            poll.stop();
            QAction* clear = menu->findChild<QAction*>(QString::number(ChatPage::kClearCommand));
            EXPECT_NE(clear, nullptr);
            EXPECT_TRUE(clear != nullptr &&
                        testsupport::clickAt(menu->mapToGlobal(menu->actionGeometry(clear).center())));
        });
        poll.start(10);
        // Bound to the poll, so that a menu left open never outlives this test.
        QTimer::singleShot(10000, &poll, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            }
        });
        const QPoint inPage = page()->viewport()->mapToGlobal(QPoint(page()->viewport()->width() / 2, 20));
        ASSERT_TRUE(testsupport::movePointer(inPage));
        ASSERT_TRUE(testsupport::click(3));
        ASSERT_TRUE(waitFor([&] { return clicked && QApplication::activePopupWidget() == nullptr; }))
            << "the page's menu did not open or did not close";
    }
};

// A click selects nothing, and nothing the same sender writes after it becomes selected: wherever the click
// was (below the last line, beside its end, on a "more" link, which writes the rest of its message where the
// click was) or after Clear took a selection's lines away. Nothing is highlighted, Ctrl+C leaves the
// clipboard as it was, and a drag on a new line selects in it instead of dragging a hidden selection out.
TEST_P(ChatPageClickThenLinesTest, NothingTheSenderWritesNextBecomesSelected) {
    const BeforeLinesCase& c = GetParam();
    writeConversation();
    switch (c.what) {
        case BeforeLines::ClickBelowTheLastLine:
            ASSERT_NO_FATAL_FAILURE(clickOnThePage(page()->viewport()->mapToGlobal(
                QPoint(page()->viewport()->width() / 2, page()->viewport()->height() - 3))));
            break;
        case BeforeLines::ClickBesideTheLastLinesEnd:
            ASSERT_NO_FATAL_FAILURE(
                clickOnThePage(pointAt(positionOf({"the last answer", 15})) + QPoint(40, 0)));
            break;
        case BeforeLines::ClickOnMore: {
            replyAtLength();
            ASSERT_NO_FATAL_FAILURE(clickOnThePage(pointAt(positionOf({"\u2026 more", 2}))));
            ASSERT_TRUE(waitFor([&] {
                return !page()->document()->find(QStringLiteral("THE END")).isNull();
            })) << "the click did not show the rest of the message";
            break;
        }
        case BeforeLines::ClearAfterASelection:
            ASSERT_TRUE(
                drag(pointAt(positionOf({"an answer from Ann", 3})), pointAt(positionOf({"the last", 4}))));
            ASSERT_TRUE(page()->hasSelection());
            ASSERT_NO_FATAL_FAILURE(clearByTheMenu());
            break;
    }
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
    ASSERT_FALSE(page()->hasSelection());

    reply("bob new line A1");
    reply("bob new line A2");
    QCoreApplication::processEvents();
    page()->setScrollTop(page()->scrollHeight());

    EXPECT_FALSE(page()->hasSelection())
        << "from " << page()->selectionAnchor() << " to " << page()->selectionPosition();
    expectHighlight(0, 0, std::string(c.name) + "_then_lines");
    EXPECT_FALSE(testsupport::saveScreenshot(view->window(),
                                             QStringLiteral("chat_page_selection_%1_then_lines").arg(c.name))
                     .isNull());
    ASSERT_NO_FATAL_FAILURE(expectCtrlCCopiesNothing());

    const int from = positionOf({"bob new line A2", 2});
    const int to = positionOf({"bob new line A2", 10});
    ASSERT_TRUE(drag(pointAt(from), pointAt(to)));
    EXPECT_EQ(page()->selectionAnchor(), from);
    EXPECT_EQ(page()->selectionPosition(), to);
    expectHighlight(from, to, std::string(c.name) + "_then_drag");
    expectCopied(QStringLiteral("b new li"));
}

const BeforeLinesCase kBeforeLines[] = {
    {"click_below_the_last_line", BeforeLines::ClickBelowTheLastLine},
    {"click_beside_the_last_lines_end", BeforeLines::ClickBesideTheLastLinesEnd},
    {"click_on_more", BeforeLines::ClickOnMore},
    {"clear_after_a_selection", BeforeLines::ClearAfterASelection},
};

INSTANTIATE_TEST_SUITE_P(Before, ChatPageClickThenLinesTest, ::testing::ValuesIn(kBeforeLines),
                         [](const ::testing::TestParamInfo<BeforeLinesCase>& info) {
                             return std::string(info.param.name);
                         });

// The same on a room's page: a click below the last line, then a room line, which stays unselected.
TEST_F(ChatPageSelectionTest, ARoomLineAfterAClickBelowTheLastLineIsNotSelected) {
    writeRoomMorning();
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(clickOnThePage(page()->viewport()->mapToGlobal(
        QPoint(page()->viewport()->width() / 2, page()->viewport()->height() - 3))));

    chatLines().appendRoomLine(u"anyone for lunch?", u"bob", *view, u"[10:03]", 0x808080, 0x00c000, 0x000000,
                               false);
    QCoreApplication::processEvents();

    EXPECT_FALSE(page()->hasSelection());
    expectHighlight(0, 0, "room_click_then_line");
    EXPECT_FALSE(testsupport::saveScreenshot(view->window(),
                                             QStringLiteral("chat_page_selection_room_click_then_line"))
                     .isNull());
    ASSERT_NO_FATAL_FAILURE(expectCtrlCCopiesNothing());
}

/// How the reader reaches the link, and where he presses Ctrl+C once lines came after it.
struct TabbedLinkCase {
    const char* name;
    const char* key;  ///< as xdotool names it
    bool copyInTheInput;
};

class ChatPageTabbedLinkTest : public ChatPageSelectionTest,
                               public ::testing::WithParamInterface<TabbedLinkCase> {
protected:
    /// The text the page's text cursor selects: the link Tab reached, shown with the focus frame.
    QString focusedText() const { return page()->textCursor().selectedText(); }

    /// Gives the focus to another window and back to the chat's by the window manager, as the reader does
    /// with the keyboard or the task bar: the window gives its input the focus, and the page keeps its
    /// link's.
    void leaveTheWindowAndComeBack() {
        QWidget other;
        other.setGeometry(900, 100, 120, 80);
        other.show();
        ASSERT_TRUE(
            waitFor([&] { return other.windowHandle() != nullptr && other.windowHandle()->isExposed(); }));
        ASSERT_TRUE(testsupport::xdotool({"windowactivate", std::to_string(other.winId())}));
        ASSERT_TRUE(waitFor([&] { return other.isActiveWindow(); }));
        ASSERT_TRUE(testsupport::xdotool({"windowactivate", std::to_string(window()->winId())}));
        ASSERT_TRUE(
            waitFor([&] { return view->window()->isActiveWindow() && view->inputEdit()->hasFocus(); }));
    }
};

// A link reached with Tab or Shift+Tab ("more" at the end of Ann's last message, the page's only link) is
// focus, not a selection: lines Ann writes next, right where the link ends, stay out of its focus, and Ctrl+C
// on the page or in the empty input leaves the clipboard as it was. Enter on the link still shows the rest of
// the message.
TEST_P(ChatPageTabbedLinkTest, LinesWrittenAfterItStayOutAndCtrlCCopiesNothing) {
    const TabbedLinkCase& c = GetParam();
    writeConversation();
    replyAtLength();
    ASSERT_NO_FATAL_FAILURE(clickOnThePage(page()->viewport()->mapToGlobal(
        QPoint(page()->viewport()->width() / 2, page()->viewport()->height() - 3))));
    ASSERT_TRUE(waitFor([&] { return page()->hasFocus(); }));
    ASSERT_TRUE(testsupport::xdotool({"key", c.key}));
    ASSERT_TRUE(waitFor([&] { return focusedText() == QStringLiteral("\u2026 more"); }))
        << c.key << " reached " << focusedText().toStdString();
    if (c.copyInTheInput) {
        ASSERT_NO_FATAL_FAILURE(leaveTheWindowAndComeBack());
        ASSERT_EQ(focusedText().toStdString(), "\u2026 more") << "the page kept no focus on its link";
    }

    reply("bob new line A1");
    reply("bob new line A2");
    QCoreApplication::processEvents();
    page()->setScrollTop(page()->scrollHeight());

    EXPECT_EQ(focusedText().toStdString(), "\u2026 more");
    EXPECT_FALSE(page()->hasSelection());
    expectHighlight(0, 0, std::string(c.name) + "_then_lines");
    EXPECT_FALSE(testsupport::saveScreenshot(view->window(),
                                             QStringLiteral("chat_page_selection_%1_then_lines").arg(c.name))
                     .isNull());
    ASSERT_NO_FATAL_FAILURE(expectCtrlCCopiesNothing());
    if (c.copyInTheInput) {
        EXPECT_TRUE(view->inputEdit()->hasFocus());
        return;
    }

    ASSERT_TRUE(testsupport::xdotool({"key", "Return"}));
    EXPECT_TRUE(waitFor([&] { return !page()->document()->find(QStringLiteral("THE END")).isNull(); }))
        << "Enter did not show the rest of the message";
    const QString shown = testsupport::shownBlocksText(*page()->document());
    EXPECT_LT(shown.indexOf(QStringLiteral("THE END")), shown.indexOf(QStringLiteral("bob new line A1")));
}

const TabbedLinkCase kTabbedLinks[] = {
    {"tab_to_more_ctrl_c_on_the_page", "Tab", false},
    {"shift_tab_to_more_ctrl_c_on_the_page", "shift+Tab", false},
    {"tab_to_more_ctrl_c_in_the_input", "Tab", true},
};

INSTANTIATE_TEST_SUITE_P(Reached, ChatPageTabbedLinkTest, ::testing::ValuesIn(kTabbedLinks),
                         [](const ::testing::TestParamInfo<TabbedLinkCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quorvalen
