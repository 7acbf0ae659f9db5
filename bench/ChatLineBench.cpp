// One incoming message on a shown chat page, until a key pressed right after it is handled: the message is
// rendered by the chat-line renderers (`ChatLines`) into the program's page (`ChatPage`), the key event is
// posted behind it, and the clock stops when the page receives the key, after the page's layout and paint.
// Inputs: a 100 KB single word, 100 KB of ordinary words, "www.a.invalid :-) " 5,000 times (90 KB), and a
// message of Prosody's largest stanza (256 KiB) of words; also one click on the "more" link of the last.
// Anchor: the same text escaped into one paragraph of the same page, unbounded (links, pictures and
// emphasis left out), which is what a line of it cost before the bounds. Counters: the heap the message
// left in use (MB). Runs on Qt's offscreen platform, DejaVu at 96 DPI.
#include "UiThreadProbes.h"

#include "app/ChatLines.h"
#include "app/DataFolderPreparation.h"
#include "app/MessageHtml.h"
#include "base/DataFolders.h"
#include "data/HtmlTemplate.h"
#include "data/SkinTemplates.h"
#include "data/SmileyTable.h"
#include "platform/QtText.h"
#include "ui/views/ChatPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextBlock>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>

using namespace quorvalen;

using bench::heapInUse;
using bench::KeySeen;

namespace {

using Clock = std::chrono::steady_clock;

enum Input { SingleWord, Words, LinksAndSmileys, LargestStanza };

String inputText(int input) {
    static const char* const words[] = {"lorem",      "ipsum", "dolor", "sit", "amet,",   "consectetur",
                                        "adipiscing", "elit",  "sed",   "do",  "eiusmod", "tempor"};
    QString text;
    switch (input) {
        case SingleWord:
            text.fill(QLatin1Char('x'), 100 * 1000);
            break;
        case LinksAndSmileys:
            for (int i = 0; i < 5000; ++i) {
                text += QStringLiteral("www.a.invalid :-) ");
            }
            break;
        default: {
            const int length = input == Words ? 100 * 1000 : 256 * 1024 - 1024;
            for (int i = 0; text.size() < length; ++i) {
                text += QLatin1String(words[i % 12]) + QLatin1Char(' ');
            }
            text.truncate(length);
        }
    }
    return fromQString(text);
}

/// The page as a chat window shows it, with a few lines above.
std::unique_ptr<ChatPage> shownPage(ChatLines& lines) {
    auto page = std::make_unique<ChatPage>();
    page->resize(420, 480);
    page->show();
    for (int i = 0; i < 20; ++i) {
        lines.appendIncomingMessage(u"an earlier line of the conversation", *page, u"Ann", nullptr);
    }
    QCoreApplication::processEvents();
    return page;
}

/// Runs append, then posts a key to the page and delivers events until the page has it: the time (s).
double untilKeyHandled(ChatPage& page, const std::function<void()>& append) {
    KeySeen seen;
    page.installEventFilter(&seen);
    const Clock::time_point start = Clock::now();
    append();
    QCoreApplication::postEvent(&page, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    while (!seen.seen) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    page.removeEventFilter(&seen);
    // The page lays out and paints in the events ahead of the key: take what is left of them too.
    QCoreApplication::processEvents();
    return std::chrono::duration<double>(seen.at - start).count();
}

ChatLines programLines() {
    return ChatLines(ChatLineServices::program());
}

/// Each of the hostile messages.
void hostileInputs(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(SingleWord)->Arg(Words)->Arg(LinksAndSmileys)->Arg(LargestStanza);
}

void BM_ChatLineUntilKey(benchmark::State& state) {
    const String text = inputText(static_cast<int>(state.range(0)));
    ChatLines lines = programLines();
    double heap = 0;
    for (auto _ : state) {
        std::unique_ptr<ChatPage> page = shownPage(lines);
        const std::size_t before = heapInUse();
        state.SetIterationTime(
            untilKeyHandled(*page, [&] { lines.appendIncomingMessage(text, *page, u"Bob", nullptr); }));
        heap = static_cast<double>(heapInUse() - before) / (1024.0 * 1024.0);
    }
    state.counters["heap_mb"] = heap;
}
BENCHMARK(BM_ChatLineUntilKey)
    ->Apply(hostileInputs)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

/// The last "more" link of the page.
QString moreLink(const ChatPage& page) {
    QString found;
    for (QTextBlock block = page.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref().startsWith(QStringLiteral("quorvalen-more:"))) {
                found = it.fragment().charFormat().anchorHref();
            }
        }
    }
    return found;
}

// A click on "more" of the largest message, until a key after it is handled.
void BM_ChatLineMoreUntilKey(benchmark::State& state) {
    const String text = inputText(LargestStanza);
    ChatLines lines = programLines();
    for (auto _ : state) {
        std::unique_ptr<ChatPage> page = shownPage(lines);
        lines.appendIncomingMessage(text, *page, u"Bob", nullptr);
        QCoreApplication::processEvents();
        const QString link = moreLink(*page);
        if (link.isEmpty()) {
            state.SkipWithError("no more link");
            return;
        }
        state.SetIterationTime(untilKeyHandled(*page, [&] { page->openUrl(fromQString(link)); }));
    }
}
BENCHMARK(BM_ChatLineMoreUntilKey)->UseManualTime()->Unit(benchmark::kMillisecond);

// The anchor: the whole text escaped into one paragraph of the page.
void BM_WholeTextUntilKey(benchmark::State& state) {
    const String text = inputText(static_cast<int>(state.range(0)));
    ChatLines lines = programLines();
    double heap = 0;
    for (auto _ : state) {
        std::unique_ptr<ChatPage> page = shownPage(lines);
        const std::size_t before = heapInUse();
        state.SetIterationTime(untilKeyHandled(*page, [&] {
            page->appendHtml(String(u"<div class='msg Nth'>") + htmlEscape(text) + String(u"</div>"), false);
        }));
        heap = static_cast<double>(heapInUse() - before) / (1024.0 * 1024.0);
    }
    state.counters["heap_mb"] = heap;
}
BENCHMARK(BM_WholeTextUntilKey)
    ->Apply(hostileInputs)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The anchor for the links and smileys: the message converted whole, without the bounds on pictures and
// links (every link word its own piece, 20 smileys per piece, as before).
void BM_UnboundedPicturesUntilKey(benchmark::State& state) {
    const String text = inputText(LinksAndSmileys);
    ChatLines lines = programLines();
    double heap = 0;
    for (auto _ : state) {
        std::unique_ptr<ChatPage> page = shownPage(lines);
        String html;
        for (const ChatMessageElement& piece : splitLinks(text)) {
            if (!piece.link.isEmpty()) {
                html += String(u"<a href=\"") + htmlEscape(piece.link) + String(u"\">") +
                        htmlEscape(piece.text) + String(u"</a>");
                continue;
            }
            for (const ChatMessageElement& part : splitSmileys(piece, SmileyTable::instance())) {
                html += part.smileyPath.isEmpty()
                            ? htmlEscape(part.text)
                            : String(u"<img src='") + htmlImageUrl(part.smileyPath) + String(u"'/>");
            }
        }
        const std::size_t before = heapInUse();
        state.SetIterationTime(untilKeyHandled(*page, [&] {
            page->appendHtml(String(u"<div class='msg Nth'>") + html + String(u"</div>"), false);
        }));
        heap = static_cast<double>(heapInUse() - before) / (1024.0 * 1024.0);
    }
    state.counters["heap_mb"] = heap;
}
BENCHMARK(BM_UnboundedPicturesUntilKey)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 1);
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // The program's smiley set and skin, from a data folder of the bench's own.
    QTemporaryDir data;
    QDir(data.path()).mkdir(QStringLiteral("smiles"));
    setDataFolder(fromQString(data.path() + QLatin1Char('/')));
    if (writeDefaultSmileys() != 0) {
        return 1;
    }
    SkinTemplates::instance().selectSkin(u"classic");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
