// Signing in against the demo server: from the start of the program until bob's client (the server's side)
// sees alice available, with the demo's settings (a remembered account, STARTTLS, TLS required), beside
// xmpp-cli signing in with the same account and sending its presence once ready (the engine alone). The
// program runs on a private X server with a data folder that earlier starts prepared, as a user's is.
#include "DemoClientHome.h"
#include "DemoServer.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Demo {
    testsupport::XvfbServer display;
    testsupport::TempDir folder;
    std::unique_ptr<demo::DemoServer> server;
    std::vector<std::string> clientEnvironment;
};
Demo* demoRig = nullptr;

size_t countLines(bool available) {
    size_t count = 0;
    for (const std::string& line : demoRig->server->bob().lines()) {
        const bool seen =
            available ? demo::isAvailablePresence(line, demo::DemoServer::kAlice)
                      : line.rfind(std::string("presence ") + demo::DemoServer::kAlice + "/", 0) == 0 &&
                            line.find(" unavailable ") != std::string::npos;
        count += seen ? 1 : 0;
    }
    return count;
}

/// Waits until bob has seen more than `before` such presences of alice; false after the limit.
bool waitForPresence(bool available, size_t before, std::chrono::seconds limit = 30s) {
    const auto deadline = Clock::now() + limit;
    while (countLines(available) <= before) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

/// One start of the command until alice is seen available; the process is then stopped (or ends by
/// itself) and alice seen gone before the next start. The time, or a negative one on failure.
double signInOnce(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  bool endsByItself) {
    const size_t availableBefore = countLines(true);
    const size_t goneBefore = countLines(false);
    testsupport::TestProcess process;
    const auto start = Clock::now();
    process.start(argv, demoRig->folder.file("process.log"), environment);
    if (!waitForPresence(true, availableBefore)) {
        return -1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!endsByItself) {
        process.stop();
    }
    return waitForPresence(false, goneBefore) ? seconds : -1;
}

void measure(benchmark::State& state, const std::vector<std::string>& argv,
             const std::vector<std::string>& environment, bool endsByItself) {
    for (auto _ : state) {
        const double seconds = signInOnce(argv, environment, endsByItself);
        if (seconds < 0) {
            state.SkipWithError(("alice was not seen signing in: " +
                                 testsupport::readFile(demoRig->folder.file("process.log")))
                                    .c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

std::vector<std::string> clientEnvironment() {
    std::vector<std::string> environment = demoRig->clientEnvironment;
    environment.push_back("DISPLAY=" + demoRig->display.display());
    environment.push_back("QT_QPA_PLATFORM=xcb");
    return environment;
}

void BM_ProgramSignIn(benchmark::State& state) {
    measure(state, {QUORVALEN_PROGRAM}, clientEnvironment(), false);
}

// The shell hands "presence" to xmpp-cli's input, which it sends once ready; the end of the input then signs
// it off. The shell costs about a millisecond of the anchor's figure.
void BM_XmppCliSignIn(benchmark::State& state) {
    const demo::DemoServer& server = *demoRig->server;
    measure(state,
            {"/bin/sh", "-c", "echo presence | exec \"$0\" \"$@\"", XMPP_CLI_PROGRAM, "--jid",
             demo::DemoServer::kAlice, "--host", "127.0.0.1", "--port",
             std::to_string(server.server().starttlsPort()), "--encryption", "tls_always", "--account",
             "Jabber", "--ca", server.server().caFile()},
            {"XMPP_CLI_PASSWORD=" + server.password("alice")}, true);
}

BENCHMARK(BM_ProgramSignIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);
BENCHMARK(BM_XmppCliSignIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);

}  // namespace

int main(int argc, char** argv) {
    Demo rig;
    demoRig = &rig;
    rig.server = std::make_unique<demo::DemoServer>(rig.folder.path());
    if (!rig.display.start() || !rig.server->start()) {
        std::fprintf(stderr, "the demo did not start: %s\n", rig.server->failure().c_str());
        return 1;
    }
    demo::DemoClientHome home(rig.folder.file("home"));
    if (!home.write(demo::DemoServer::kAlice, rig.server->password("alice"),
                    rig.server->server().starttlsPort())) {
        std::fprintf(stderr, "%s\n", home.failure().c_str());
        return 1;
    }
    rig.clientEnvironment = home.environment(rig.server->server().caFile());
    // The first start prepares the data folder; a user's later starts find it made.
    if (signInOnce({QUORVALEN_PROGRAM}, clientEnvironment(), false) < 0) {
        std::fprintf(stderr, "the program did not sign in: %s\n",
                     testsupport::readFile(rig.folder.file("process.log")).c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
