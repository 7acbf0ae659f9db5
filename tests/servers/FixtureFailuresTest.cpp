/*
 * Provokes start failures in the test servers and desktop programs and hands the resulting failure
 * texts to one shared check. ProgramFolder swaps PATH so that a program is missing or replaced by
 * a script that fails, HeldPort occupies a port, and the remaining cases use an unusable folder,
 * display or program. Each case is a callable that sets up its obstacle first, then starts the
 * fixture, expects the start or the wait after it to fail, and returns the text by value. Obstacle
 * and fixture are locals of the callable, so they are gone before the next case runs.
 */
#include "e2e/RelayStandIns.h"
#include "servers/EjabberdServer.h"
#include "servers/ProsodyServer.h"
#include "servers/PulseAudioServer.h"
#include "support/CoturnServer.h"
#include "support/OpenboxWindowManager.h"
#include "support/FailureCases.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

/// A PATH of one folder: the named programs of the machine's PATH, and scripts standing in for others.
class ProgramFolder {
public:
    // Reads the machine's PATH before replacing it, since the kept names are looked up there. A
    // kept name found in no folder gets no link and raises no error, so it then counts as missing
    // too.
    ProgramFolder(const std::vector<std::string>& kept, const std::map<std::string, std::string>& scripts) {
        const std::string path = std::getenv("PATH");
        for (const std::string& name : kept) {
            // Walks the colon-separated folders and stops at the first executable match, as a
            // shell would. With "/usr/bin:/bin" (13 characters) the first round takes 0 to 8, the
            // next starts at 9, finds no colon and so ends at 13, and from = 14 ends the loop.
            for (size_t from = 0; from <= path.size();) {
                const size_t to = std::min(path.find(':', from), path.size());
                const std::filesystem::path candidate =
                    std::filesystem::path(path.substr(from, to - from)) / name;
                if (access(candidate.c_str(), X_OK) == 0) {
                    std::filesystem::create_symlink(candidate, folder_.file(name));
                    break;
                }
                from = to + 1;
            }
        }
        // The scripts name /bin/sh by its full path and the ones below use only echo and exit,
        // which the shell has built in, so they run although the new PATH may hold nothing else.
        for (const auto& [name, body] : scripts) {
            testsupport::writeFile(folder_.file(name), "#!/bin/sh\n" + body + "\n");
            std::filesystem::permissions(folder_.file(name), std::filesystem::perms::owner_all);
        }
        // Comes last, when the links and scripts are in place; from here on, programs looked up by
        // name are found in this folder only.
        path_ = std::make_unique<testsupport::ScopedEnv>("PATH", folder_.path().c_str());
    }

private:
    testsupport::TempDir folder_;
    // Declared after folder_, so it is destroyed first: the override of PATH ends before the
    // folder it points to goes away.
    std::unique_ptr<testsupport::ScopedEnv> path_;
};

/// A socket of the test's on a free port of the address: listening (TCP) or bound (UDP), so no other
/// program can have the port while the test holds it.
struct HeldPort {
    HeldPort(const char* address, int type) {
        fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
        // The port field stays zero, which makes the kernel choose a free port in bind;
        // getsockname then reads back which one it chose.
        sockaddr_in socketAddress{};
        socketAddress.sin_family = AF_INET;
        inet_pton(AF_INET, address, &socketAddress.sin_addr);
        socklen_t length = sizeof socketAddress;
        // Only a stream socket can listen, so a datagram socket skips that step. If any step
        // fails, port keeps its 0, and a case would then run without the port it means to block.
        if (bind(fd, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) == 0 &&
            (type != SOCK_STREAM || listen(fd, 4) == 0) &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&socketAddress), &length) == 0) {
            port = ntohs(socketAddress.sin_port);
        }
    }
    ~HeldPort() { close(fd); }
    int fd = -1;
    int port = 0;
};

// Each fixture whose start fails says which step failed and why, as soon as it failed: a program missing
// from PATH, a command that exits with a status, a server that exits at once or cannot have its port, a
// folder that cannot be made. Every message names the step and the reason.
TEST(FixtureFailuresTest, AFixtureThatDoesNotStartSaysWhichStepFailedAndWhy) {
    // Builds a new server for each call, so whatever the caller has set in the environment is in
    // force when the server is constructed. The optional prepare runs before start, which is when
    // a port source has to be set.
    const auto prosody = [](const std::function<void(testservers::ProsodyServer&)>& prepare = {}) {
        testservers::ProsodyServer server;
        if (prepare) {
            prepare(server);
        }
        EXPECT_FALSE(server.start());
        return server.failure();
    };
    // Each entry holds a name, the callable, and pieces expected in the text it returns. Pieces
    // are used rather than whole messages because ports, folders and durations differ between
    // runs.
    const std::vector<testsupport::FailureCase> cases = {
        {"Prosody missing",
         [&] {
             // openssl has to stay available: startOnce makes the certificates before it runs
             // prosody, so without it the start would fail one step too early and name the wrong
             // program.
             ProgramFolder programs({"openssl"}, {});
             return prosody();
         },
         {"start 1 of 3: `prosody --config ", "could not start: no program prosody in PATH", "(ENOENT)"}},
        {"openssl exits with a status",
         [&] {
             ProgramFolder programs({"prosody"}, {{"openssl", "echo 'openssl: forced failure' >&2; exit 3"}});
             return prosody();
         },
         {"making the test CA's key and certificate failed: `openssl req -x509 ", "exited with status 3",
          "openssl: forced failure"}},
        {"Prosody exits at once",
         [&] {
             ProgramFolder programs({"openssl"},
                                    {{"prosody", "echo 'prosody: the configuration is broken' >&2; exit 1"}});
             return prosody();
         },
         {"the server did not start: `prosody --config ", "exited with status 1 after",
          "the test waited for a connection on 127.0.0.1:", "prosody: the configuration is broken"}},
        {"Prosody's folder cannot be made",
         [&] {
             // /sys refuses new folders even to root, so the case also holds where tests run as
             // root and ordinary permissions would not stop them.
             testsupport::ScopedEnv unwritable("TMPDIR", "/sys");
             return prosody();
         },
         {"the server's folder was not made: no temporary folder could be made as /sys/", "(EPERM)"}},
        {"each start's first port is held by another program",
         [&] {
             const HeldPort held("127.0.0.1", SOCK_STREAM);
             // Flips on every call, so odd calls give the held port and even calls a free one.
             // Without a component a start draws exactly two ports, so starts 1, 2 and 3 each get
             // the held port for STARTTLS. A component would draw a third port and shift this
             // pattern.
             bool first = false;
             return prosody([&](testservers::ProsodyServer& server) {
                 server.setPortSource([&] {
                     first = !first;
                     return first ? held.port : testsupport::freeTcpPort();
                 });
             });
         },
         {"start 1 of 3: ", "its log says: ", "Failed to open server port",
          "(a port found free was taken by another program before the server bound it: tried again on other "
          "ports)",
          "start 3 of 3: "}},
        {"ejabberdctl missing",
         [] {
             ProgramFolder programs({"openssl", "chown"}, {});
             testservers::EjabberdServer server;
             EXPECT_FALSE(server.start());
             return server.failure();
         },
         {"`ejabberdctl --config ", "could not start: no program ejabberdctl in PATH", "(ENOENT)"}},
        {"Xvfb missing",
         [] {
             // With nothing kept and no scripts the folder is empty, so every lookup by name
             // through PATH fails.
             ProgramFolder programs({}, {});
             testsupport::XvfbServer display;
             EXPECT_FALSE(display.start());
             return display.failure();
         },
         {"try 1 of 5: `Xvfb :", "try 5 of 5: ", "could not start: no program Xvfb in PATH", "(ENOENT)"}},
        {"Xvfb exits at once",
         [] {
             ProgramFolder programs({}, {{"Xvfb", "echo 'Fatal server error: no screen' >&2; exit 1"}});
             testsupport::XvfbServer display;
             EXPECT_FALSE(display.start());
             return display.failure();
         },
         {"try 5 of 5: `Xvfb :", "exited with status 1 after",
          "; it closed descriptor 3 without giving its display number", "Fatal server error: no screen"}},
        {"openbox without an X server",
         [] {
             testsupport::OpenboxWindowManager manager;
             // The display number is one where no X server is expected; a server running there
             // would make this case fail.
             EXPECT_FALSE(manager.start(":31999", 5s));
             return manager.failure();
         },
         {"`openbox --sm-disable --config-file ", "the test's own connection to display :31999 failed"}},
        {"PulseAudio exits at once",
         [] {
             // The daemon's folders are made and the script is launched, so failure_ stays empty
             // and failure() passes on the text of the process, including what it was waiting for.
             ProgramFolder programs({}, {{"pulseaudio", "echo 'E: no modules' >&2; exit 1"}});
             testservers::PulseAudioServer sound;
             EXPECT_FALSE(sound.start());
             return sound.failure();
         },
         {"`pulseaudio -n ", "exited with status 1 after",
          "the test waited for \"Daemon startup complete.\" in its output when it ended", "E: no modules"}},
        {"coturn on a port another program holds",
         [] {
             const HeldPort held("127.0.0.5", SOCK_STREAM);
             testsupport::TempDir dir;
             testsupport::TestProcess coturn;
             EXPECT_FALSE(testsupport::startCoturn(coturn, dir, "127.0.0.5", held.port));
             // The held port is added to the text so that, if the check fails, it can be compared
             // with the port in coturn's message.
             return coturn.failure() + "\nheld " + std::to_string(held.port);
         },
         {"`turnserver -n ", "still runs; it could not bind 127.0.0.5:", "(its log says \"Cannot bind\")"}},
        {"dnsmasq on a port another program holds",
         [] {
             // A datagram socket is enough to block dnsmasq, because it serves DNS over UDP as
             // well as TCP on its port.
             const HeldPort held("127.0.0.1", SOCK_DGRAM);
             testsupport::TempDir dir;
             testsupport::TestProcess dnsmasq;
             // Launching succeeds, since the program exists; the clash shows only when dnsmasq
             // tries to bind and exits, so the failure is expected from the wait that follows.
             EXPECT_TRUE(dnsmasq.start(
                 {"dnsmasq", "--keep-in-foreground", "--no-daemon", "--conf-file=/dev/null",
                  "--port=" + std::to_string(held.port), "--listen-address=127.0.0.1", "--bind-interfaces",
                  "--no-resolv", "--no-hosts", "--log-facility=-", "--pid-file=" + dir.file("dnsmasq.pid")},
                 dir.file("dnsmasq.log")));
             EXPECT_FALSE(testsupport::waitForOutput(dnsmasq, "started", 20s));
             return dnsmasq.failure();
         },
         {"`dnsmasq --keep-in-foreground ", "exited with status ",
          "the test waited for \"started\" in its output when it ended", "Address already in use"}},
        {"the relay stand-ins' program exits at once",
         [] {
             testsupport::TempDir dir;
             e2e::RelayStandIns relays;
             EXPECT_FALSE(relays.start("false", dir));
             return relays.failure();
         },
         {"the stun relay stand-in did not start: `false --listen 127.0.0.100 --port 0` exited with status 1",
          "the test waited for a line \"relay-standin listening on 127.0.0.100:<port>\" in its output when "
          "it ended"}},
    };
    // The 12 s given here are shorter than the 20 s that Prosody, PulseAudio and the dnsmasq case
    // may wait.
    testsupport::expectEachSaysWhy(cases, 12s);
}

}  // namespace
