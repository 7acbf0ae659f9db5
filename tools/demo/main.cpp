// demo-launcher: starts the client, optionally against a throwaway local server it signs in to by itself,
// and optionally saves a picture of its window; scripts/run calls it.
//
//   demo-launcher --client PROGRAM [--demo] [--screenshot FILE] [-- program arguments]
//
// --demo   Prosody on 127.0.0.1 with alice, bob, carol and dave (mutual contacts of alice), bob online
//          through a scripted peer, a component in the own service's place, and the client in a home of
//          its own that signs in as alice, with its discovery, registration and service names pointing at
//          the demo server.
// --screenshot FILE
//          once the client's main window is mapped and the sign-in had time (with --demo: once bob sees
//          alice online), saves the window with ImageMagick's import and stops the client.
//
// When the client ends, or on Ctrl+C (SIGINT, SIGTERM, SIGHUP), everything the launcher started is stopped
// by its process id and the demo folder is removed. Exit status: 0, or 1 when something could not start
// or the picture was not taken, 64 for wrong arguments.

#include "BobWatch.h"
#include "DemoClientHome.h"
#include "DemoServer.h"
#include "WindowScreenshot.h"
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

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(
            stderr,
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
        if (!server->start([](const std::string& step) { say("  " + step); })) {
            std::fprintf(stderr, "The demo server did not start: %s\n", server->failure().c_str());
            return 1;
        }
        say("Prosody (pid " + std::to_string(server->server().pid()) + ") listens on 127.0.0.1:" +
            std::to_string(server->server().starttlsPort()) + " (STARTTLS) for the domain localhost");
        say("The passwords are in " + server->passwordFile());
        say("The server's certificate authority (for a second client): " + server->server().caFile());
        say("bob is online through the test peer (pid " + std::to_string(server->bob().pid()) +
            ") and answers each chat message with \"" + demo::DemoServer::kBobEcho + "\" and its text");
        say("bob's events, line by line: " + server->bob().outputPath());
        say(std::string("The own service's domain ") + demo::DemoServer::kServiceDomain +
            " is a component of the demo (pid " + std::to_string(server->services().pid()) +
            "): the demo has no payment service and no telephone gateway, and says so where the client asks");
        demo::DemoClientHome home(folder.file("home"));
        if (!home.write(demo::DemoServer::kAlice, server->password("alice"),
                        server->server().starttlsPort())) {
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
        std::fprintf(stderr, "The client did not start: %s\n", client.failure().c_str());
        return 1;
    }
    say("Client started (pid " + std::to_string(client.pid()) + ")" +
        (options.demo ? ", signing in as alice" : ""));
    std::optional<demo::BobWatch> bob;
    if (server) {
        bob.emplace(server->bob());
    }
    std::optional<demo::WindowScreenshot> screenshot;
    if (!options.screenshot.empty()) {
        screenshot.emplace(options.screenshot, folder.file("import.log"),
                           options.demo ? kDemoSettle : kOwnAccountSettle);
    }
    auto step = demo::WindowScreenshot::Step::Waiting;
    while (stopRequested == 0 && client.running()) {
        if (bob) {
            const bool seenBefore = bob->aliceSeen();
            for (const std::string& sentence : bob->poll()) {
                say(sentence);
            }
            if (!seenBefore && bob->aliceSeen() && !screenshot) {
                say("Signed in. Write to bob from alice's window: he answers.");
            }
        }
        if (screenshot) {
            // Without the demo server the client signs in with the user's account, if any: it gets its time.
            step = screenshot->step(client.pid(), !bob || bob->aliceSeen());
            if (step != demo::WindowScreenshot::Step::Waiting) {
                say(screenshot->message());
                break;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    int status = 0;
    if (screenshot && step != demo::WindowScreenshot::Step::Taken) {
        if (step == demo::WindowScreenshot::Step::Waiting && stopRequested == 0) {
            say("No picture: the client ended before it was taken.");
        }
        status = 1;
    }
    client.stop();
    if (server) {
        server->stop();
        say("Demo stopped: the client, bob, the service's component and Prosody ended; removing " +
            folder.path());
    }
    return status;
}
