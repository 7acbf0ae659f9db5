// What the first call pays to load the call's media engine plug-in (with libavcodec, libavutil, libspeex,
// libv4l2 and the WebRTC audio processing behind it) and make the engine, through the program's loader,
// beside loading PulseAudio's client libraries, which the first call's sound device loads too. Each load
// runs in a child process of its own, since a library is loaded once per process.
#include "ui/views/CallMediaLoader.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace {

/// Runs the step in a forked child and returns its wall time in seconds, or a negative number when the step
/// failed.
double timedInChild(const std::function<bool()>& step) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const auto start = std::chrono::steady_clock::now();
        const bool done = step();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double result = done ? seconds : -1;
        const bool written = write(pipeEnds[1], &result, sizeof result) == sizeof result;
        _exit(written ? 0 : 1);
    }
    close(pipeEnds[1]);
    double result = -1;
    if (child < 0 || read(pipeEnds[0], &result, sizeof result) != sizeof result) {
        result = -1;
    }
    close(pipeEnds[0]);
    if (child > 0) {
        waitpid(child, nullptr, 0);
    }
    return result;
}

void runTimed(benchmark::State& state, const std::function<bool()>& step) {
    for (auto _ : state) {
        const double seconds = timedInChild(step);
        if (seconds < 0) {
            state.SkipWithError("the load failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_LoadMediaPlugin(benchmark::State& state) {
    runTimed(state, [] {
        CallMediaSetup setup;
        setup.patternCamera = true;
        quorvalen::CallMediaLoader loader(MEDIA_PLUGIN, std::move(setup));
        return loader.load();
    });
}
BENCHMARK(BM_LoadMediaPlugin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadPulseAudioAnchor(benchmark::State& state) {
    runTimed(state, [] {
        return dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL) != nullptr &&
               dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL) != nullptr;
    });
}
BENCHMARK(BM_LoadPulseAudioAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
