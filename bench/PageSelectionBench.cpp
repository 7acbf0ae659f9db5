// Selecting on a chat page of 2,000 lines whose lines alternate between two senders, so that every line is a
// run of its own with its avatar: the selection then crosses 2,000 frames. Measured: Ctrl+A until the
// viewport has repainted; a copy of that selection, read back as the plain text a paste reads; one step of a
// drag (the selection's moving end one line further, then back) until repainted. The anchor is a plain
// QTextBrowser holding the same messages as paragraphs, selected and copied through its text cursor. Runs on
// Qt's offscreen platform, DejaVu at 96 DPI.
#include "ChatPageLines.h"

#include "data/SkinTemplates.h"
#include "platform/QtText.h"
#include "ui/views/ChatPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>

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
        state, page, [&] { page.selectAll(); }, [&] { page.setSelection(0, 0); });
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
    page.selectAll();
    for (auto _ : state) {
        page.copy();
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

}  // namespace

int main(int argc, char** argv) {
    return bench::runChatPageBenchmarks(argc, argv, avatarFile);
}
