// A chat page of 1,000, 2,000 and 4,000 lines whose lines alternate between two senders (so that every line
// starts a run and shows its sender's avatar), made wider or narrower by a resize of its window until the
// window has repainted, as a window manager's resize does: the window takes the new size, the page lays
// itself out again at the new width and keeps its bottom in view, and the viewport paints. Each iteration is
// one change of width (between 420 and 640 pixels, 480 high). The same again with the page read in its
// middle, where the page keeps the line at the top of the view instead of the bottom. The anchor is a plain
// QTextBrowser holding the same messages as simple HTML paragraphs, resized the same way. Runs on Qt's
// offscreen platform, DejaVu at 96 DPI.
#include "ChatPageLines.h"

#include "data/SkinTemplates.h"
#include "platform/QtText.h"
#include "ui/views/ChatPage.h"
#include "ui/views/LineAnchor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTextBrowser>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

using namespace quorvalen;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNarrow = 420;
constexpr int kWide = 640;
constexpr int kHeight = 480;

/// A contact's avatar picture in a file, as the chat page shows it.
String avatarFile() {
    static const String path = bench::writeAvatarFile("width_change");
    return path;
}

/// Where the view stands after each change of width.
enum class Kept { Bottom, Middle };

/// Resizes the window to the other width and delivers events until its viewport has painted; the time of
/// that is the iteration's.
void changeWidths(benchmark::State& state, QTextBrowser& view, Kept kept = Kept::Bottom) {
    bench::PaintSeen paint;
    view.viewport()->installEventFilter(&paint);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        paint.seen = false;
        const Clock::time_point start = Clock::now();
        view.resize(wide ? kWide : kNarrow, kHeight);
        while (!paint.seen) {
            QCoreApplication::processEvents();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const int top = view.verticalScrollBar()->value();
        if (kept == Kept::Bottom && top != view.verticalScrollBar()->maximum()) {
            state.SkipWithError("the bottom of the page was not in view after the resize");
            break;
        }
        if (kept == Kept::Middle && (top == 0 || top == view.verticalScrollBar()->maximum())) {
            state.SkipWithError("the reader was moved to an end of the page by the resize");
            break;
        }
    }
    view.viewport()->removeEventFilter(&paint);
}

void show(QTextBrowser& view) {
    view.resize(kNarrow, kHeight);
    view.show();
    QCoreApplication::processEvents();
}

void BM_ChatPageWidthChange(benchmark::State& state) {
    ChatPage page;
    show(page);
    bench::writeChatLines(page, static_cast<int>(state.range(0)), avatarFile());
    changeWidths(state, page);
}
BENCHMARK(BM_ChatPageWidthChange)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ChatPageWidthChangeReadInTheMiddle(benchmark::State& state) {
    ChatPage page;
    show(page);
    bench::writeChatLines(page, static_cast<int>(state.range(0)), avatarFile());
    page.setScrollTop(page.verticalScrollBar()->maximum() / 2);
    changeWidths(state, page, Kept::Middle);
}
BENCHMARK(BM_ChatPageWidthChangeReadInTheMiddle)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// What the page adds to a change of width for a reader in the middle: the line at the top of the view
/// noted, and found again in the layout, on a page laid out already.
void BM_ChatPageReaderLineNotedAndFound(benchmark::State& state) {
    ChatPage page;
    show(page);
    bench::writeChatLines(page, static_cast<int>(state.range(0)), avatarFile());
    const int middle = page.verticalScrollBar()->maximum() / 2;
    for (auto _ : state) {
        const std::optional<LineAnchor> anchor = LineAnchor::at(*page.document(), middle);
        const std::optional<qreal> top = anchor.has_value() ? anchor->height(*page.document()) : std::nullopt;
        if (!top.has_value() || std::abs(*top - middle) > 20) {
            state.SkipWithError("the reader's line was not found again where it was");
            break;
        }
        benchmark::DoNotOptimize(top);
    }
}
BENCHMARK(BM_ChatPageReaderLineNotedAndFound)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_TextBrowserWidthChange(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    QTextBrowser view;
    show(view);
    view.setHtml(bench::plainChatHtml(lines));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    // A plain browser keeps no bottom of its own: the resize is followed by a scroll to the end, as the chat
    // page does it.
    QObject::connect(view.verticalScrollBar(), &QScrollBar::rangeChanged, &view,
                     [&view] { view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum()); });
    changeWidths(state, view);
}
BENCHMARK(BM_TextBrowserWidthChange)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::runChatPageBenchmarks(argc, argv, avatarFile);
}
