// UTF-8 decode and encode of 1 MB of text, ours against Qt's: mixed text (ASCII, Latin, Cyrillic, CJK,
// emoji) and plain ASCII stanzas, which is most of what a server sends.
#include "base/String.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <string>

using quorvalen::String;

namespace {

// Appends whole copies of the piece, so no multi-byte character is cut at the end and the result
// may overshoot by less than one piece. The piece must not be empty, or the loop would not end.
std::string repeatToOneMegabyte(const std::string& piece) {
    std::string out;
    // The bound is 1,048,576 bytes: a 100-byte piece is appended 10,486 times and gives 1,048,600
    // bytes.
    while (out.size() < (1u << 20)) {
        out += piece;
    }
    return out;
}

const std::string& mixedUtf8() {
    // Built on the first call and kept, so every bench that asks for this text reads the same
    // bytes.
    static const std::string text = repeatToOneMegabyte(
        "Hello, world! Grüße aus Köln, façade, naïve. Привет, как дела? 你好，世界。 😀🎉 "
        "<message to='user@example.org'><body>ok</body></message>\n");
    return text;
}

const std::string& asciiUtf8() {
    static const std::string text = repeatToOneMegabyte(
        "<message to='user@example.org/home' from='friend@example.net/work' type='chat' id='a1b2c3'>"
        "<body>See you at the station at 5, bring the tickets.</body>"
        "<active xmlns='http://jabber.org/protocol/chatstates'/></message>\n");
    return text;
}

// Text is "mixed" or "ascii".
const std::string& utf8Of(const char* text) {
    // The std::string makes this a comparison of characters, not of pointers. Any name other than
    // "ascii" gets the mixed text, without an error.
    return std::string(text) == "ascii" ? asciiUtf8() : mixedUtf8();
}

void BM_DecodeOurs(benchmark::State& state, const char* text) {
    const std::string& utf8 = utf8Of(text);
    // Made before the loop, so the timing covers decodeUtf8() and not the making of its input.
    String bytes = String::fromBytes(utf8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.decodeUtf8());
    }
    // Takes the real size of the text, which is a little over 1 MB, times the iterations.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_DecodeOursFromStdString(benchmark::State& state, const char* text) {
    const std::string& utf8 = utf8Of(text);
    for (auto _ : state) {
        // Starts from the std::string in each pass, unlike BM_DecodeOurs, whose input is already a
        // String.
        benchmark::DoNotOptimize(String::fromUtf8(utf8));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_DecodeQt(benchmark::State& state, const char* text) {
    const std::string& utf8 = utf8Of(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_EncodeOurs(benchmark::State& state, const char* text) {
    const std::string& utf8 = utf8Of(text);
    // Decoding is done once, outside the timing; the loop measures encoding alone.
    String decoded = String::fromUtf8(utf8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoded.encodeUtf8());
    }
    // Counts UTF-8 bytes, as the decode benches do, so the rates of both directions share one
    // scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_EncodeOursToStdString(benchmark::State& state, const char* text) {
    const std::string& utf8 = utf8Of(text);
    String decoded = String::fromUtf8(utf8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoded.toUtf8());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_EncodeQt(benchmark::State& state, const char* text) {
    const std::string& utf8 = utf8Of(text);
    QString decoded = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoded.toUtf8());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

}  // namespace

// The second argument only names the case, as in BM_DecodeOurs/mixed; the third is what the
// function receives as text.
BENCHMARK_CAPTURE(BM_DecodeOurs, mixed, "mixed");
BENCHMARK_CAPTURE(BM_DecodeOursFromStdString, mixed, "mixed");
BENCHMARK_CAPTURE(BM_DecodeQt, mixed, "mixed");
BENCHMARK_CAPTURE(BM_EncodeOurs, mixed, "mixed");
BENCHMARK_CAPTURE(BM_EncodeOursToStdString, mixed, "mixed");
BENCHMARK_CAPTURE(BM_EncodeQt, mixed, "mixed");
BENCHMARK_CAPTURE(BM_DecodeOurs, ascii, "ascii");
BENCHMARK_CAPTURE(BM_DecodeOursFromStdString, ascii, "ascii");
BENCHMARK_CAPTURE(BM_DecodeQt, ascii, "ascii");
BENCHMARK_CAPTURE(BM_EncodeOurs, ascii, "ascii");
BENCHMARK_CAPTURE(BM_EncodeOursToStdString, ascii, "ascii");
BENCHMARK_CAPTURE(BM_EncodeQt, ascii, "ascii");
BENCHMARK_MAIN();
