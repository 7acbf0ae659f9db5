// The call queue against Qt's own queued call. A burst of 10,000 records (a JID, a message text and a number,
// as a chat message event carries) is posted from two threads, 5,000 each, and drained on the UI thread;
// the anchor posts the same burst with QMetaObject::invokeMethod(receiver, lambda, Qt::QueuedConnection),
// the lambda holding copies of the same arguments. Time is per record, posting and running included.
// `CallQueueInputLatency` makes each record take 50 us (0.5 s for the burst) and posts an event behind the
// burst, standing for user input: with the queue it waits one pass budget (150 ms) plus one record; with the
// anchor it waits for the whole burst.
#include "app/CallQueue.h"

#include "base/String.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <chrono>
#include <thread>

using namespace quorvalen;

namespace {

constexpr int kBurst = 10000;
constexpr int kThreads = 2;

/// Counts wake-ups of the call queue and notes when the stand-in input event arrives.
class Observer : public QObject {
public:
    static QEvent::Type inputType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    int wakeUps = 0;
    std::chrono::steady_clock::time_point inputAt{};

protected:
    bool event(QEvent* event) override {
        if (event->type() == inputType()) {
            inputAt = std::chrono::steady_clock::now();
            return true;
        }
        return QObject::event(event);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == CallQueue::wakeUpEventType()) {
            ++wakeUps;
        }
        return false;
    }
};

/// What a chat message event carries.
struct Arguments {
    String from = String::fromUtf8("alice@example.org/Quorvalen");
    String body = String::fromUtf8("Hello, are you there? The meeting moved to three o'clock.");
    int kind = 1;
};

void spin(std::chrono::microseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
    }
}

/// Runs `post(thread)` on two threads, each for its half of the burst, and delivers events until `done`.
template <class Post, class Done>
void burst(Post post, Done done) {
    std::thread threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        threads[t] = std::thread([&post] {
            for (int i = 0; i < kBurst / kThreads; ++i) {
                post(i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

/// Times bursts of `post(i)` from two threads until the records, counting themselves in `ran`, have all run.
template <class Post>
void measureBursts(benchmark::State& state, Post post, int& ran) {
    for (auto _ : state) {
        ran = 0;
        burst(post, [&] { return ran == kBurst; });
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void CallQueueBurst(benchmark::State& state) {
    Observer observer;
    QCoreApplication::instance()->installEventFilter(&observer);
    CallQueue queue;
    CallOwner owner;
    const Arguments arguments;
    std::atomic<long long> sum{0};
    int ran = 0;
    measureBursts(
        state,
        [&](int i) {
            queue.post(owner.token(), "MainForm::rpcOnXmppMessage",
                       [&](const String& from, const String& body, int kind, int n) {
                           sum += from.length() + body.length() + kind + n;
                           ++ran;
                       },
                       arguments.from, arguments.body, arguments.kind, i);
        },
        ran);
    QCoreApplication::instance()->removeEventFilter(&observer);
    state.counters["wakeUpsPerBurst"] = static_cast<double>(observer.wakeUps) / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(sum.load());
}

void InvokeMethodBurst(benchmark::State& state) {
    QObject receiver;
    const Arguments arguments;
    std::atomic<long long> sum{0};
    int ran = 0;
    measureBursts(
        state,
        [&](int i) {
            QMetaObject::invokeMethod(
                &receiver,
                [&sum, &ran, from = arguments.from, body = arguments.body, kind = arguments.kind, i] {
                    sum += from.length() + body.length() + kind + i;
                    ++ran;
                },
                Qt::QueuedConnection);
        },
        ran);
    benchmark::DoNotOptimize(sum.load());
}

/// Milliseconds from the start of draining until the event posted behind the burst is delivered.
template <class PostBurst>
void inputLatency(benchmark::State& state, PostBurst postBurst, int& ran) {
    Observer observer;
    QCoreApplication::instance()->installEventFilter(&observer);
    double totalMs = 0;
    double worstMs = 0;
    for (auto _ : state) {
        ran = 0;
        observer.inputAt = {};
        postBurst();
        QCoreApplication::postEvent(&observer, new QEvent(Observer::inputType()));
        const auto start = std::chrono::steady_clock::now();
        while (ran < kBurst || observer.inputAt == std::chrono::steady_clock::time_point{}) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        const double ms = std::chrono::duration<double, std::milli>(observer.inputAt - start).count();
        totalMs += ms;
        worstMs = std::max(worstMs, ms);
    }
    QCoreApplication::instance()->removeEventFilter(&observer);
    state.counters["inputWaitMs"] = totalMs / static_cast<double>(state.iterations());
    state.counters["inputWaitWorstMs"] = worstMs;
    state.counters["wakeUpsPerBurst"] = static_cast<double>(observer.wakeUps) / static_cast<double>(state.iterations());
}

constexpr std::chrono::microseconds kSlowRecord{50};

void CallQueueInputLatency(benchmark::State& state) {
    CallQueue queue;
    CallOwner owner;
    const Arguments arguments;
    int ran = 0;
    inputLatency(
        state,
        [&] {
            for (int i = 0; i < kBurst; ++i) {
                queue.post(owner.token(), "MainForm::rpcOnXmppMessage",
                           [&ran](const String&, const String&, int) {
                               spin(kSlowRecord);
                               ++ran;
                           },
                           arguments.from, arguments.body, arguments.kind);
            }
        },
        ran);
}

void InvokeMethodInputLatency(benchmark::State& state) {
    QObject receiver;
    const Arguments arguments;
    int ran = 0;
    inputLatency(
        state,
        [&] {
            for (int i = 0; i < kBurst; ++i) {
                QMetaObject::invokeMethod(
                    &receiver,
                    [&ran, from = arguments.from, body = arguments.body, kind = arguments.kind] {
                        spin(kSlowRecord);
                        ++ran;
                    },
                    Qt::QueuedConnection);
            }
        },
        ran);
}

}  // namespace

BENCHMARK(CallQueueBurst)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(InvokeMethodBurst)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CallQueueInputLatency)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(InvokeMethodInputLatency)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
