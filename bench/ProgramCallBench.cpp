// Calls in the program, beside call-cli: the program runs in this process as alice (its controller and main
// window on a private Xvfb, signed in to a local Prosody, file sound devices, its media on 127.0.0.2 through
// the plug-in of this build), and bob is a call-cli process on 127.0.0.3.
// - BM_ProgramAnswerToEstablished: bob calls, the program answers (`Calls::acceptCall`); from the answer to
//   the program's call state 3 ("established") and to bob's "OnOutgoingEstablished" line. Its anchor,
//   BM_CallCliAnswerToEstablished, is the same between two call-cli processes: A calls, B is told
//   "accept <id>", from that command to both ends' established lines.
// - BM_ProgramCallCpu: one call with a tone each way; over 10 s of it, the CPU time of this process (the
//   program and the bench loop, which waits in the program's event loop) against bob's call-cli's (utime +
//   stime from /proc/<pid>/stat) over the same window.
// Every wait is bounded; the servers and processes are stopped by their ids when the benchmark ends.
#include "CallCliBenchSupport.h"
#include "e2e/RelayStandIns.h"   // tests/e2e
#include "e2e/RunningProgram.h"  // tests/e2e

#include "app/Calls.h"
#include "app/RosterElement.h"
#include "app/XmppConnectionPort.h"
#include "platform/devices/AudioFormat.h"
#include "platform/devices/WavFile.h"
#include "support/AudioSignals.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef RELAY_STANDIN
#error "RELAY_STANDIN must name the relay stand-in"
#endif
#ifndef MEDIA_PLUGIN
#error "MEDIA_PLUGIN must name the call's media plug-in"
#endif

namespace {

using namespace std::chrono_literals;
using callclibench::countLines;
using callclibench::loadAverage;
using callclibench::median;
using callclitest::Phone;
using e2e::E2eSession;
using Clock = std::chrono::steady_clock;

bool writeTone(const std::string& path, double frequency, int seconds) {
    const std::vector<int16_t> samples = testsupport::makeTone(frequency, 8000, seconds * 8000);
    WavFile file;
    return file.Create(path, kCallAudioFormat) == 0 &&
           file.Append(samples.data(), static_cast<int>(samples.size())) == 0 && file.Close() == 0;
}

off_t fileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

/// Delivers the program's events until the condition holds, looking at it at least every millisecond (the
/// phones' lines arrive in files, not as events); false when the bound passed first.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 30s) {
    const auto until = Clock::now() + bound;
    QTimer look;
    look.start(1);
    while (!condition()) {
        if (Clock::now() > until) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// CPU time of this process in seconds (user and system), all its threads.
double ownCpuSeconds() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// CPU time of another process in seconds (utime + stime of /proc/<pid>/stat); -1 when unreadable.
double processCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = -1;
    long long stime = -1;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::stoll(field);
        } else if (index == 15) {
            stime = std::stoll(field);
        }
    }
    return utime < 0 || stime < 0 ? -1 : static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// The program as alice and bob's call-cli, each with a tone to send and a file for what it hears, and the
/// STUN and relay stand-ins on ports of this run.
class ProgramAndPhone {
public:
    bool start() {
        if (!session_.start([](testservers::ProsodyServer& server) {
                return server.writeRoster("alice", {{"bob@localhost", "Bob"}}) &&
                       server.writeRoster("bob", {{"alice@localhost", "Alice"}});
            })) {
            failure_ = session_.failure();
            return false;
        }
        session_.saveAliceAccount();
        if (!relays_.start(RELAY_STANDIN, dir_)) {
            failure_ = "the relay stand-in did not start: " + relays_.failure();
            return false;
        }
        E2eSession::writeEndpoints(relays_.endpointLines());
        if (!writeTone(dir_.file("alice-tone.wav"), 1000, 60) || !writeTone(dir_.file("bob-tone.wav"), 600, 60)) {
            failure_ = "the tone files were not written";
            return false;
        }
        env_.push_back(std::make_unique<testsupport::ScopedEnv>("QUORVALEN_MEDIA_PLUGIN", MEDIA_PLUGIN));
        env_.push_back(std::make_unique<testsupport::ScopedEnv>("QUORVALEN_CALL_CAPTURE",
                                                                dir_.file("alice-tone.wav").c_str()));
        env_.push_back(std::make_unique<testsupport::ScopedEnv>("QUORVALEN_CALL_PLAYBACK", aliceHeard().c_str()));
        env_.push_back(std::make_unique<testsupport::ScopedEnv>("QUORVALEN_CALL_BIND", "127.0.0.2"));
        program_ = std::make_unique<e2e::RunningProgram>();
        if (!runUntil([&] { return program_->ready(); }, 60s)) {
            failure_ = "the program did not sign in";
            return false;
        }
        if (!bob_.start(session_.server(), "bob@localhost", "bob-secret", "127.0.0.3", false,
                        " --capture " + dir_.file("bob-tone.wav") + " --playback " + bobHeard()) ||
            !runUntil([&] { return bob_.log().find("\njid ") != std::string::npos; }) ||
            !runUntil([&] { return contact() != nullptr; })) {
            failure_ = "bob's call-cli did not sign in: " + bob_.log();
            return false;
        }
        aliceJid_ = program_->form().connection()->getFullJid().toUtf8();
        return true;
    }
    const std::string& failure() const { return failure_; }

    /// bob calls the program and the program answers: the seconds from the answer until the program's call
    /// is established and until bob's is; false when the call did not get there.
    bool answer(double* programSeconds, double* phoneSeconds) {
        const size_t established = countLines(bob_.log(), "OnOutgoingEstablished ");
        if (!callclibench::placeCall(bob_, aliceJid_, "PCMU") || !runUntil([&] { return callState() == 1; })) {
            failure_ = "the program did not ring: " + bob_.log();
            return false;
        }
        const auto answered = Clock::now();
        program_->form().calls().acceptCall(contact());
        *programSeconds = -1;
        *phoneSeconds = -1;
        const bool both = runUntil([&] {
            const double since = std::chrono::duration<double>(Clock::now() - answered).count();
            if (*programSeconds < 0 && callState() == 3) {
                *programSeconds = since;
            }
            if (*phoneSeconds < 0 && countLines(bob_.log(), "OnOutgoingEstablished ") > established) {
                *phoneSeconds = since;
            }
            return *programSeconds >= 0 && *phoneSeconds >= 0;
        });
        if (!both) {
            failure_ = "the call was not established at both ends: " + bob_.log();
        }
        return both;
    }

    /// bob hangs up; false when either end still holds the call after the bound.
    bool hangUp() {
        const size_t released = countLines(bob_.log(), "OnReleasedCall ");
        if (!bob_.send("hangup") || !runUntil([&] { return callState() == -1; }) ||
            !runUntil([&] { return countLines(bob_.log(), "OnReleasedCall ") > released; })) {
            failure_ = "the call did not end: " + bob_.log();
            return false;
        }
        return true;
    }

    void stop() {
        bob_.send("quit");
        runUntil([&] { return bob_.log().find("result ") != std::string::npos; }, 10s);
        program_.reset();
    }

    pid_t phonePid() const { return bob_.pid(); }
    std::string aliceHeard() { return dir_.file("alice-heard.wav"); }
    std::string bobHeard() { return dir_.file("bob-heard.wav"); }

private:
    quorvalen::RosterElement* contact() const {
        return program_->form().chats().findContact(u"bob@localhost");
    }
    int callState() const {
        const auto call = program_->form().callStates().callOf(contact());
        return call ? call->state : -1;
    }

    E2eSession session_;
    testsupport::TempDir dir_;
    e2e::RelayStandIns relays_;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env_;
    std::unique_ptr<e2e::RunningProgram> program_;
    Phone bob_{dir_, "bob"};
    std::string aliceJid_;
    std::string failure_;
};

void BM_ProgramAnswerToEstablished(benchmark::State& state) {
    ProgramAndPhone ends;
    if (!ends.start()) {
        state.SkipWithError(ends.failure().c_str());
        return;
    }
    std::vector<double> program;
    std::vector<double> phone;
    std::vector<double> loads;
    for (auto _ : state) {
        double programSeconds = -1;
        double phoneSeconds = -1;
        loads.push_back(loadAverage());
        if (!ends.answer(&programSeconds, &phoneSeconds) || !ends.hangUp()) {
            state.SkipWithError(ends.failure().c_str());
            break;
        }
        program.push_back(programSeconds * 1000);
        phone.push_back(phoneSeconds * 1000);
        state.SetIterationTime(std::max(programSeconds, phoneSeconds));
        std::fprintf(stderr, "program answers: program %.1f ms, call-cli %.1f ms (load %.1f)\n", program.back(),
                     phone.back(), loads.back());
    }
    ends.stop();
    if (!program.empty()) {
        state.counters["program_median_ms"] = median(program);
        state.counters["program_worst_ms"] = *std::max_element(program.begin(), program.end());
        state.counters["callcli_median_ms"] = median(phone);
        state.counters["callcli_worst_ms"] = *std::max_element(phone.begin(), phone.end());
        state.counters["load_min"] = *std::min_element(loads.begin(), loads.end());
        state.counters["load_max"] = *std::max_element(loads.begin(), loads.end());
    }
}

/// The anchor: two call-cli processes on a Prosody of their own, A (127.0.0.2) calling B (127.0.0.3), B told
/// to accept; from that command until A's and B's established lines.
void BM_CallCliAnswerToEstablished(benchmark::State& state) {
    testservers::ProsodyServer server;
    testsupport::TempDir dir;
    Phone a(dir, "a");
    Phone b(dir, "b");
    if (!server.start() || !server.addUser("alice", "alice-secret") || !server.addUser("bob", "bob-secret") ||
        !writeTone(dir.file("a.wav"), 1000, 60) || !writeTone(dir.file("b.wav"), 600, 60) ||
        !b.start(server, "bob@localhost", "bob-secret", "127.0.0.3", false,
                 " --capture " + dir.file("b.wav") + " --playback " + dir.file("b-heard.wav")) ||
        !b.waitFor("\njid ") ||
        !a.start(server, "alice@localhost", "alice-secret", "127.0.0.2", false,
                 " --capture " + dir.file("a.wav") + " --playback " + dir.file("a-heard.wav")) ||
        !a.waitFor("\njid ")) {
        state.SkipWithError("the server or the phones did not start");
        return;
    }
    const std::string bob = b.lineAfter("\njid ");
    std::vector<double> caller;
    std::vector<double> answerer;
    std::vector<double> loads;
    for (auto _ : state) {
        loads.push_back(loadAverage());
        const size_t incoming = countLines(b.log(), "OnIncomingCall ");
        const size_t outEstablished = countLines(a.log(), "OnOutgoingEstablished ");
        const size_t inEstablished = countLines(b.log(), "OnIncomingEstablished ");
        const size_t released = countLines(a.log(), "OnReleasedCall ");
        if (!callclibench::placeCall(a, bob, "PCMU") || !callclibench::waitForMore(b, "OnIncomingCall ", incoming, 20s)) {
            state.SkipWithError(("B did not ring: " + a.log()).c_str());
            break;
        }
        // The call's id: the first word after the newest "OnIncomingCall ".
        const std::string log = b.log();
        const size_t at = log.rfind("\nOnIncomingCall ") + 16;
        const std::string id = log.substr(at, log.find_first_of(" \n", at) - at);
        const auto answered = Clock::now();
        if (!b.send("accept " + id + " PCMU")) {
            state.SkipWithError("the accept was not written");
            break;
        }
        double aSeconds = -1;
        double bSeconds = -1;
        while ((aSeconds < 0 || bSeconds < 0) && Clock::now() - answered < 30s) {
            const double since = std::chrono::duration<double>(Clock::now() - answered).count();
            if (aSeconds < 0 && countLines(a.log(), "OnOutgoingEstablished ") > outEstablished) {
                aSeconds = since;
            }
            if (bSeconds < 0 && countLines(b.log(), "OnIncomingEstablished ") > inEstablished) {
                bSeconds = since;
            }
            std::this_thread::sleep_for(1ms);
        }
        if (aSeconds < 0 || bSeconds < 0 || !a.send("hangup") ||
            !callclibench::waitForMore(a, "OnReleasedCall ", released, 20s)) {
            state.SkipWithError(("the call was not established or did not end: " + b.log()).c_str());
            break;
        }
        answerer.push_back(bSeconds * 1000);
        caller.push_back(aSeconds * 1000);
        state.SetIterationTime(std::max(aSeconds, bSeconds));
        std::fprintf(stderr, "call-cli answers: answerer %.1f ms, caller %.1f ms (load %.1f)\n", answerer.back(),
                     caller.back(), loads.back());
    }
    a.send("quit");
    b.send("quit");
    a.waitFor("result ", 10s);
    b.waitFor("result ", 10s);
    if (!caller.empty()) {
        state.counters["answerer_median_ms"] = median(answerer);
        state.counters["caller_median_ms"] = median(caller);
        state.counters["caller_worst_ms"] = *std::max_element(caller.begin(), caller.end());
        state.counters["load_min"] = *std::min_element(loads.begin(), loads.end());
        state.counters["load_max"] = *std::max_element(loads.begin(), loads.end());
    }
}

/// One established call with a tone each way; after 2 s of it, 10 s measured.
void BM_ProgramCallCpu(benchmark::State& state) {
    ProgramAndPhone ends;
    if (!ends.start()) {
        state.SkipWithError(ends.failure().c_str());
        return;
    }
    std::vector<double> programMs, phoneMs, ratios, windows, heardKb, loads;
    for (auto _ : state) {
        double programSeconds = -1;
        double phoneSeconds = -1;
        if (!ends.answer(&programSeconds, &phoneSeconds)) {
            state.SkipWithError(ends.failure().c_str());
            break;
        }
        QEventLoop loop;
        QTimer::singleShot(2s, &loop, &QEventLoop::quit);
        loop.exec();
        const double loadBefore = loadAverage();
        const off_t heardBefore = fileSize(ends.aliceHeard()) + fileSize(ends.bobHeard());
        const double ownBefore = ownCpuSeconds();
        const double phoneBefore = processCpuSeconds(ends.phonePid());
        const auto start = Clock::now();
        QTimer::singleShot(10s, &loop, &QEventLoop::quit);
        loop.exec();
        const double ownAfter = ownCpuSeconds();
        const double phoneAfter = processCpuSeconds(ends.phonePid());
        const double window = std::chrono::duration<double>(Clock::now() - start).count();
        const off_t heard = fileSize(ends.aliceHeard()) + fileSize(ends.bobHeard()) - heardBefore;
        if (!ends.hangUp() || phoneBefore < 0 || phoneAfter < 0) {
            state.SkipWithError(ends.failure().empty() ? "call-cli's CPU time was unreadable" : ends.failure().c_str());
            break;
        }
        const double program = ownAfter - ownBefore;
        const double phone = phoneAfter - phoneBefore;
        state.SetIterationTime(program);
        programMs.push_back(program * 1000);
        phoneMs.push_back(phone * 1000);
        ratios.push_back(phone > 0 ? program / phone : -1);
        windows.push_back(window);
        heardKb.push_back(static_cast<double>(heard) / 1000);
        loads.push_back(loadBefore);
        loads.push_back(loadAverage());
        std::fprintf(stderr, "10 s of call: program %.0f ms, call-cli %.0f ms of CPU (%.2f x, load %.1f)\n",
                     program * 1000, phone * 1000, ratios.back(), loads.back());
    }
    if (!programMs.empty()) {
        // Medians over the calls.
        state.counters["program_cpu_ms"] = median(programMs);
        state.counters["callcli_cpu_ms"] = median(phoneMs);
        state.counters["ratio"] = median(ratios);
        state.counters["program_core_pct"] = median(programMs) / 10 / median(windows);
        state.counters["callcli_core_pct"] = median(phoneMs) / 10 / median(windows);
        // Both recordings grow by 16 kB a second each while the tones cross.
        state.counters["heard_kB"] = median(heardKb);
        state.counters["load_min"] = *std::min_element(loads.begin(), loads.end());
        state.counters["load_max"] = *std::max_element(loads.begin(), loads.end());
    }
    ends.stop();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("BM_ProgramAnswerToEstablished", BM_ProgramAnswerToEstablished)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CallCliAnswerToEstablished", BM_CallCliAnswerToEstablished)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ProgramCallCpu", BM_ProgramCallCpu)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // The program's windows on a private X server with fixed fonts, as in the window tests.
    testsupport::XvfbServer xvfb;
    if (!xvfb.start()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    testsupport::ScopedEnv display("DISPLAY", xvfb.display().c_str());
    testsupport::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
    testsupport::ScopedEnv dpi("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
