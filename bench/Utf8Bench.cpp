// UTF-8 decode and encode of 1 MB of mixed text (ASCII, Latin, Cyrillic, CJK, emoji), ours against Qt's.
#include "base/String.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <string>

using quorvalen::String;

namespace {

const std::string& mixedUtf8() {
    static const std::string text = [] {
        const std::string piece =
            "Hello, world! Grüße aus Köln, façade, naïve. Привет, как дела? 你好，世界。 😀🎉 "
            "<message to='user@example.org'><body>ok</body></message>\n";
        std::string out;
        while (out.size() < (1u << 20)) {
            out += piece;
        }
        return out;
    }();
    return text;
}

void BM_DecodeOurs(benchmark::State& state) {
    const std::string& utf8 = mixedUtf8();
    String bytes = String::fromBytes(utf8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.decodeUtf8());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_DecodeOursFromStdString(benchmark::State& state) {
    const std::string& utf8 = mixedUtf8();
    for (auto _ : state) {
        benchmark::DoNotOptimize(String::fromUtf8(utf8));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_DecodeQt(benchmark::State& state) {
    const std::string& utf8 = mixedUtf8();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_EncodeOurs(benchmark::State& state) {
    String text = String::fromUtf8(mixedUtf8());
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.encodeUtf8());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mixedUtf8().size()));
}

void BM_EncodeOursToStdString(benchmark::State& state) {
    String text = String::fromUtf8(mixedUtf8());
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.toUtf8());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mixedUtf8().size()));
}

void BM_EncodeQt(benchmark::State& state) {
    QString text = QString::fromUtf8(mixedUtf8().data(), static_cast<qsizetype>(mixedUtf8().size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.toUtf8());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * mixedUtf8().size()));
}

}  // namespace

BENCHMARK(BM_DecodeOurs);
BENCHMARK(BM_DecodeOursFromStdString);
BENCHMARK(BM_DecodeQt);
BENCHMARK(BM_EncodeOurs);
BENCHMARK(BM_EncodeOursToStdString);
BENCHMARK(BM_EncodeQt);
BENCHMARK_MAIN();
