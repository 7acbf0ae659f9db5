// demo-launcher: starts the client, optionally against a throwaway local server it signs in to by itself,
// and optionally saves a picture of its window; scripts/run calls it.
//
//   demo-launcher --client PROGRAM [--demo] [--screenshot FILE] [-- program arguments]
//
// --demo   Prosody on 127.0.0.1 with alice, bob, carol and dave (mutual contacts of alice), bob online
//          through a scripted peer, and the client in a home of its own that signs in as alice.
// --screenshot FILE
//          once the client's main window is mapped and the sign-in had time (with --demo: once bob sees
//          alice online), saves the window with ImageMagick's import and stops the client.
//
// When the client ends, or on Ctrl+C (SIGINT, SIGTERM, SIGHUP), everything the launcher started is stopped
// by its process id and the demo folder is removed. Exit status: 0, or 1 when something could not start
// or the picture was not taken, 64 for wrong arguments.

#include "ClientWindowFinder.h"
#include "DemoClientHome.h"
#include "DemoServer.h"

#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// How long the window gets to appear, and with --demo how long the sign-in gets after it.
constexpr auto kWindowLimit = 60s;
constexpr auto kSignInLimit = 60s;
/// What the window gets to paint what changed once it is signed in (or, without the demo server, what a
/// sign-in of the user's own gets) before the picture is taken.
constexpr auto kDemoSettle = 1s;
constexpr auto kOwnAccountSettle = 5s;

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

struct Options {
    std::string client;
    bool demo = false;
    std::string screenshot;
    std::vector<std::string> arguments;
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            options.arguments.assign(argv + i + 1, argv + argc);
            break;
        }
        if (argument == "--demo") {
            options.demo = true;
        } else if ((argument == "--client" || argument == "--screenshot") && i + 1 < argc) {
            (argument == "--client" ? options.client : options.screenshot) = argv[++i];
        } else {
            return false;
        }
    }
    return !options.client.empty();
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

/// Follows bob's side of the demo: says once that he sees alice online, after the lines that were there when
/// the client started (alice's own peer was online for a moment while the contacts were made).
class AliceWatch {
public:
    explicit AliceWatch(demo::DemoServer& server) : server_(server), seen_(server.bob().lines().size()) {}

    bool online() {
        if (!online_) {
            const std::vector<std::string> lines = server_.bob().lines();
            for (size_t i = seen_; i < lines.size() && !online_; ++i) {
                if (demo::isAvailablePresence(lines[i], demo::DemoServer::kAlice)) {
                    online_ = true;
                    say("bob sees " + lines[i].substr(std::string("presence ").size()));
                }
            }
            seen_ = lines.size();
        }
        return online_;
    }

private:
    demo::DemoServer& server_;
    size_t seen_;
    bool online_ = false;
};

/// Takes the picture once the window is there and the sign-in had time; true once taken, and `failed` when
/// the time ran out or import failed.
class Screenshot {
public:
    Screenshot(std::string file, const std::string& logPath)
        : file_(std::move(file)), logPath_(logPath), started_(Clock::now()) {}

    bool take(pid_t client, bool signedIn, bool demo, bool& failed) {
        const auto now = Clock::now();
        if (window_ == 0) {
            window_ = finder_.find(client);
            if (window_ == 0) {
                failed = !finder_.connected() || now - started_ > kWindowLimit;
                if (failed) {
                    say("The client's window did not appear" +
                        std::string(finder_.connected() ? "." : ": the X display could not be opened."));
                }
                return false;
            }
            mapped_ = now;
        }
        if (demo && !signedIn) {
            failed = now - mapped_ > kSignInLimit;
            if (failed) {
                say("The client did not sign in as alice in time.");
            }
            return false;
        }
        if (!ready_) {
            ready_ = now;
        }
        if (now - *ready_ < (demo ? kDemoSettle : kOwnAccountSettle)) {
            return false;
        }
        const int status = testsupport::runCommand({"import", "-window", std::to_string(window_), file_}, 30s, logPath_);
        failed = status != 0;
        say(failed ? "import failed: " + testsupport::readFile(logPath_) : "Screenshot saved: " + file_);
        return true;
    }

private:
    std::string file_;
    std::string logPath_;
    Clock::time_point started_;
    Clock::time_point mapped_;
    std::optional<Clock::time_point> ready_;
    demo::ClientWindowFinder finder_;
    uint32_t window_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: demo-launcher --client PROGRAM [--demo] [--screenshot FILE] [-- program arguments]\n");
        return 64;
    }
    installStopHandlers();
    // Declared first, removed last: everything of the demo lives in this folder (mode 0700).
    testsupport::TempDir folder;
    std::unique_ptr<demo::DemoServer> server;
    std::vector<std::string> environment;
    if (options.demo) {
        say("Demo folder: " + folder.path());
        // The server's and the peers' folders go inside the demo folder too.
        std::optional<testsupport::ScopedEnv> temporary(std::in_place, "TMPDIR", folder.path().c_str());
        server = std::make_unique<demo::DemoServer>(folder.path());
        temporary.reset();
        say("Starting Prosody and the accounts alice, bob, carol and dave...");
        if (!server->start()) {
            std::fprintf(stderr, "The demo server did not start: %s\n", server->failure().c_str());
            return 1;
        }
        say("Prosody (pid " + std::to_string(server->server().pid()) + ") listens on 127.0.0.1:" +
            std::to_string(server->server().starttlsPort()) + " (STARTTLS) for the domain localhost");
        say("The passwords are in " + server->passwordFile());
        say("bob is online through the test peer (pid " + std::to_string(server->bob().pid()) + ")");
        demo::DemoClientHome home(folder.file("home"));
        if (!home.write(demo::DemoServer::kAlice, server->password("alice"), server->server().starttlsPort())) {
            std::fprintf(stderr, "The client's home was not prepared: %s\n", home.failure().c_str());
            return 1;
        }
        say("Client data folder: " + home.dataFolder());
        environment = home.environment(server->server().caFile());
    }
    if (stopRequested != 0) {
        return 0;
    }

    std::vector<std::string> command = {options.client};
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
    testsupport::TestProcess client;
    // The client writes to the launcher's own standard error.
    if (!client.start(command, "/dev/stderr", environment)) {
        std::fprintf(stderr, "The client %s did not start\n", options.client.c_str());
        return 1;
    }
    say("Client started (pid " + std::to_string(client.pid()) + ")" +
        (options.demo ? ", signing in as alice" : ""));
    std::optional<AliceWatch> alice;
    if (server) {
        alice.emplace(*server);
    }
    std::optional<Screenshot> screenshot;
    if (!options.screenshot.empty()) {
        screenshot.emplace(options.screenshot, folder.file("import.log"));
    }
    int status = 0;
    while (stopRequested == 0 && client.running()) {
        const bool signedIn = alice && alice->online();
        bool failed = false;
        if (screenshot && (screenshot->take(client.pid(), signedIn, options.demo, failed) || failed)) {
            status = failed ? 1 : 0;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    client.stop();
    if (server) {
        server->stop();
        say("Demo stopped: the client, bob and Prosody ended; removing " + folder.path());
    }
    return status;
}
