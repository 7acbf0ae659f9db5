// A chat page growing to 2,000 lines written from the skin's templates, one line at a time with the bottom
// kept in view (scrolled to the end after each line, then the events of that line delivered, so the view
// lays out and paints as it would in a chat window), against QTextBrowser::append of the same lines with the
// same scrolling (the anchor). Counters: the cost of the first and of the last 100 lines (ms), their ratio,
// and the heap in use for the page after 2,000 lines (MB). Runs on Qt's offscreen platform, DejaVu at 96 DPI.
#include "AvatarFile.h"
#include "UiThreadProbes.h"

#include "data/HtmlTemplate.h"
#include "data/SkinTemplates.h"
#include "platform/QtText.h"
#include "ui/toolkit/HtmlView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QScrollBar>
#include <QTextBrowser>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <vector>

using namespace quorvalen;

using bench::heapInUse;

namespace {

constexpr int kLines = 2000;
constexpr int kWindow = 100;

/// A contact's avatar picture in a file, as the chat page shows it.
String avatarFile() {
    static const String path = bench::writeAvatarFile("html_append");
    return path;
}

/// The lines of a conversation: runs of incoming and outgoing messages with an information line now and then.
const std::vector<String>& chatLines() {
    static const std::vector<String> lines = [] {
        SkinTemplates skin;
        skin.selectSkin(u"classic");
        const String avatar = htmlImageUrl(avatarFile());
        const String texts[] = {
            u"Hello! Have you seen <a href='http://example.org/'>the new page</a>?",
            u"It has the <b>pictures</b> from Saturday, and the ones from the lake.",
            u"Not yet, I will look tonight when I am home.",
            u"<i>Thanks</i> for the link, the one with the boat is lovely.",
        };
        const SkinSlot kinds[] = {SkinSlot::IncomingFirst, SkinSlot::IncomingNext, SkinSlot::OutgoingFirst,
                                  SkinSlot::OutgoingNext,  SkinSlot::IncomingNext, SkinSlot::InfoWithBreak};
        std::vector<String> result;
        for (int i = 0; i < kLines; ++i) {
            const SkinSlot kind = kinds[i % 6];
            const String message = String(texts[i % 4]) + String::fromUtf8(" #" + std::to_string(i));
            result.push_back(fillTemplate(skin.text(kind), {{u"%avatar%", avatar},
                                                            {u"%sender%", u"Ann"},
                                                            {u"%message%", message},
                                                            {u"%color%", u"#808080"}}));
        }
        return result;
    }();
    return lines;
}

/// Appends every line with append(line), keeping the bottom in view; fills the counters.
void run(benchmark::State& state, QTextBrowser& view, const std::function<void(const String&)>& append) {
    using Clock = std::chrono::steady_clock;
    const std::vector<String>& lines = chatLines();
    double first = 0;
    double last = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kLines; ++i) {
        const Clock::time_point before = Clock::now();
        append(lines[static_cast<std::size_t>(i)]);
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        if (i < kWindow) {
            first += ms;
        } else if (i >= kLines - kWindow) {
            last += ms;
        }
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["first100_ms"] = first;
    state.counters["last100_ms"] = last;
    state.counters["last_over_first"] = last / first;
    if (view.verticalScrollBar()->value() != view.verticalScrollBar()->maximum()) {
        state.SkipWithError("the bottom of the page was not in view");
    }
}

void prepare(QTextBrowser& view) {
    view.resize(420, 480);
    view.show();
    QCoreApplication::processEvents();
}

void BM_HtmlViewAppend(benchmark::State& state) {
    for (auto _ : state) {
        const std::size_t heapBefore = heapInUse();
        HtmlView view;
        prepare(view);
        SkinTemplates skin;
        skin.selectSkin(u"classic");
        view.writeHtml(skin.text(SkinSlot::Style));
        run(state, view, [&view](const String& line) { view.writeHtml(line); });
        state.counters["heap_mb"] = static_cast<double>(heapInUse() - heapBefore) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_HtmlViewAppend)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TextBrowserAppend(benchmark::State& state) {
    for (auto _ : state) {
        const std::size_t heapBefore = heapInUse();
        QTextBrowser view;
        prepare(view);
        run(state, view, [&view](const String& line) { view.append(toQString(line)); });
        state.counters["heap_mb"] = static_cast<double>(heapInUse() - heapBefore) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_TextBrowserAppend)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 1);
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    chatLines();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QFile::remove(toQString(avatarFile()));
    return 0;
}
