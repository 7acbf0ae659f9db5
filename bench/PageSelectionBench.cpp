// Selecting on a chat page of 2,000 lines whose lines alternate between two senders, so that every line is a
// run of its own with its avatar: the selection then crosses 2,000 frames. Measured: Ctrl+A until the
// viewport has repainted; a copy of that selection, read back as the plain text a paste reads; one step of a
// drag (the selection's moving end one line further, then back) until repainted, and one made with the
// pointer; what a point of the page means in its text, also on a word an override reverses. The anchor is a
// plain QTextBrowser holding the same messages as paragraphs, selected and copied through its text cursor, or
// Qt's hit test of the same page. Runs on Qt's offscreen platform, DejaVu at 96 DPI.
#include "ChatPageLines.h"

#include "data/SkinTemplates.h"
#include "platform/QtText.h"
#include "ui/toolkit/NearestTextPosition.h"
#include "ui/views/ChatPage.h"

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QMouseEvent>
#include <QRawFont>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

using namespace quorvalen;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 2000;

String avatarFile() {
    static const String path = bench::writeAvatarFile("page_selection");
    return path;
}

/// Times change, and the delivery of events until the viewport has painted, once an iteration; reset runs
/// untimed after each.
void timeUntilPainted(benchmark::State& state, QTextBrowser& view, const std::function<void()>& change,
                      const std::function<void()>& reset) {
    bench::PaintSeen paint;
    view.viewport()->installEventFilter(&paint);
    for (auto _ : state) {
        paint.seen = false;
        const Clock::time_point start = Clock::now();
        change();
        while (!paint.seen) {
            QCoreApplication::processEvents();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        reset();
        QCoreApplication::processEvents();
    }
    view.viewport()->removeEventFilter(&paint);
}

void show(QTextBrowser& view) {
    view.resize(420, 480);
    view.show();
    QCoreApplication::processEvents();
}

void writeChatPage(ChatPage& page) {
    show(page);
    bench::writeChatLines(page, kLines, avatarFile());
}

void writeTextBrowser(QTextBrowser& view) {
    show(view);
    view.setHtml(bench::plainChatHtml(kLines));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
}

/// The document position in the middle of the text of the block that holds "#n".
int middleOfLine(QTextBrowser& view, int n) {
    const QTextBlock block = view.document()->find(QStringLiteral("#%1").arg(n)).block();
    return block.position() + block.length() / 2;
}

void BM_ChatPageSelectAll(benchmark::State& state) {
    ChatPage page;
    writeChatPage(page);
    timeUntilPainted(
        state, page, [&] { page.selectPage(); }, [&] { page.setSelection(0, 0); });
}
BENCHMARK(BM_ChatPageSelectAll)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TextBrowserSelectAll(benchmark::State& state) {
    QTextBrowser view;
    writeTextBrowser(view);
    timeUntilPainted(
        state, view, [&] { view.selectAll(); },
        [&] {
            QTextCursor cursor = view.textCursor();
            cursor.clearSelection();
            view.setTextCursor(cursor);
        });
}
BENCHMARK(BM_TextBrowserSelectAll)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChatPageCopyAll(benchmark::State& state) {
    ChatPage page;
    writeChatPage(page);
    page.selectPage();
    for (auto _ : state) {
        page.copySelection();
        benchmark::DoNotOptimize(QApplication::clipboard()->text());
    }
}
BENCHMARK(BM_ChatPageCopyAll)->Unit(benchmark::kMillisecond);

void BM_TextBrowserCopyAll(benchmark::State& state) {
    QTextBrowser view;
    writeTextBrowser(view);
    view.selectAll();
    for (auto _ : state) {
        view.copy();
        benchmark::DoNotOptimize(QApplication::clipboard()->text());
    }
}
BENCHMARK(BM_TextBrowserCopyAll)->Unit(benchmark::kMillisecond);

/// A drag from the line state.range(0) lines above the last down to the lines at the bottom: the drag's end
/// moves between two of them.
void BM_ChatPageDragStep(benchmark::State& state) {
    ChatPage page;
    writeChatPage(page);
    const int anchor = middleOfLine(page, kLines - static_cast<int>(state.range(0)));
    const int ends[] = {middleOfLine(page, kLines - 5), middleOfLine(page, kLines - 4)};
    int step = 0;
    page.setSelection(anchor, ends[0]);
    timeUntilPainted(
        state, page, [&] { page.setSelection(anchor, ends[++step % 2]); }, [] {});
}
BENCHMARK(BM_ChatPageDragStep)->Arg(40)->Arg(kLines)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TextBrowserDragStep(benchmark::State& state) {
    QTextBrowser view;
    writeTextBrowser(view);
    const int anchor = middleOfLine(view, kLines - static_cast<int>(state.range(0)));
    const int ends[] = {middleOfLine(view, kLines - 5), middleOfLine(view, kLines - 4)};
    int step = 0;
    timeUntilPainted(
        state, view,
        [&] {
            QTextCursor cursor(view.document());
            cursor.setPosition(anchor);
            cursor.setPosition(ends[++step % 2], QTextCursor::KeepAnchor);
            view.setTextCursor(cursor);
        },
        [] {});
}
BENCHMARK(BM_TextBrowserDragStep)->Arg(40)->Arg(kLines)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The viewport point a pointer takes: in the middle of the first row of the block holding "#n", or (between)
/// halfway from the bottom of that block's text to the top of the next message's, the strip beside an avatar.
QPoint pointAtLine(QTextBrowser& view, int n, bool between) {
    QAbstractTextDocumentLayout* layout = view.document()->documentLayout();
    const QTextBlock block = view.document()->find(QStringLiteral("#%1").arg(n)).block();
    const QRectF text = layout->blockBoundingRect(block);
    const QRectF next =
        layout->blockBoundingRect(view.document()->find(QStringLiteral("#%1").arg(n + 1)).block());
    const qreal y =
        between ? (text.bottom() + next.top()) / 2 : text.top() + block.layout()->lineAt(0).height() / 2;
    return QPoint(static_cast<int>(text.left() + 60),
                  static_cast<int>(y) - view.verticalScrollBar()->value());
}

void sendMouse(QTextBrowser& view, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

/// One step of a drag made with the pointer, until repainted: pressed on the line six above the last, the
/// pointer moves between the rows of the lines three and two above the last (state.range(0) 0), or between
/// the row of the first and the strip beside the avatar below the second (1), where no text stands.
void BM_ChatPageDragStepByPointer(benchmark::State& state) {
    ChatPage page;
    writeChatPage(page);
    const bool strip = state.range(0) == 1;
    const QPoint points[] = {pointAtLine(page, kLines - 3, false), pointAtLine(page, kLines - 2, strip)};
    sendMouse(page, QEvent::MouseButtonPress, pointAtLine(page, kLines - 6, false), Qt::LeftButton);
    int step = 0;
    timeUntilPainted(
        state, page, [&] { sendMouse(page, QEvent::MouseMove, points[++step % 2], Qt::LeftButton); }, [] {});
    sendMouse(page, QEvent::MouseButtonRelease, points[step % 2], Qt::NoButton);
}
BENCHMARK(BM_ChatPageDragStepByPointer)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The reversed word of the page's last line ("long.image.png" shown, an override of "gnp.egami.gnol").
const QString kReversedWord = QStringLiteral("gnp.egami.gnol");

/// The page with a last line that holds a reversed word, for state.range(0) 2.
void writeChatPageFor(ChatPage& page, const benchmark::State& state) {
    writeChatPage(page);
    if (state.range(0) == 2) {
        page.appendHtml(String(u"<div>see \u202E") + fromQString(kReversedWord) + String(u"\u202C now</div>"),
                        true);
        QCoreApplication::processEvents();
    }
}

/// A viewport point on the reversed word's first letter, which the override draws at its right end: on its
/// right quarter, where Qt's hit test takes it for the word's other end.
QPoint pointOnReversedWord(QTextBrowser& view) {
    const QTextBlock block = view.document()->find(kReversedWord).block();
    const int index = static_cast<int>(block.text().indexOf(kReversedWord));
    qreal left = 1e9;
    qreal right = -1e9;
    for (const QGlyphRun& run : block.layout()->glyphRuns(index, 1)) {
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
        for (qsizetype g = 0; g < positions.size() && g < advances.size(); ++g) {
            left = std::min(left, positions[g].x());
            right = std::max(right, positions[g].x() + advances[g].x());
        }
    }
    const QRectF rect = view.document()->documentLayout()->blockBoundingRect(block);
    const QTextLine row = block.layout()->lineForTextPosition(index);
    return QPoint(
        static_cast<int>(rect.left() + left + (right - left) * 0.75),
        static_cast<int>(rect.top() + row.y() + row.height() / 2) - view.verticalScrollBar()->value());
}

/// The point of state.range(0): on the row of the line two above the last (0), beside the avatar below it
/// (1), or on the first letter of a reversed word in the last line (2).
QPoint pointFor(QTextBrowser& view, const benchmark::State& state) {
    return state.range(0) == 2 ? pointOnReversedWord(view)
                               : pointAtLine(view, kLines - 2, state.range(0) == 1);
}

/// The text position a point of the page means, the page scrolled to its bottom (`pointFor`). The page's own
/// mapping, against Qt's hit test of the same page (`BM_QtHitTestPointToPosition`), which the page used
/// before, which takes a point beside an avatar for the end of the page, and a point on a reversed word's
/// first letter for its last.
void BM_ChatPagePointToPosition(benchmark::State& state) {
    ChatPage page;
    writeChatPageFor(page, state);
    const QPoint point = pointFor(page, state) + QPoint(0, page.verticalScrollBar()->value());
    for (auto _ : state) {
        benchmark::DoNotOptimize(nearestTextPosition(*page.document(), point));
    }
}
BENCHMARK(BM_ChatPagePointToPosition)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_QtHitTestPointToPosition(benchmark::State& state) {
    ChatPage page;
    writeChatPageFor(page, state);
    const QPoint point = pointFor(page, state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(page.cursorForPosition(point).position());
    }
}
BENCHMARK(BM_QtHitTestPointToPosition)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runChatPageBenchmarks(argc, argv, avatarFile);
}
