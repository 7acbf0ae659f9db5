#include "CoturnServer.h"

#include <chrono>

namespace testsupport {

bool startCoturn(TestProcess& server, const TempDir& dir, const std::string& address, int port) {
    const std::string portText = std::to_string(port);
    if (!server.start({"turnserver", "-n", "--no-auth", "-L", address, "--listening-port", portText,
                       "--no-tls", "--no-dtls", "--no-cli", "--simple-log", "--log-file", "stdout",
                       "--userdb", dir.file("turndb"), "--pidfile", dir.file("turnserver.pid")},
                      dir.file("turnserver.log"))) {
        return false;
    }
    // It reports its listeners set up once all its servers are made; a listener that could not bind was
    // reported before that.
    if (!waitForTcpPort(server, address, port, std::chrono::seconds(10)) ||
        !waitForOutput(server, "Total General servers", std::chrono::seconds(10))) {
        return false;
    }
    if (server.log().find("Cannot bind") != std::string::npos) {
        server.noteProblem("it could not bind " + address + ":" + portText +
                           " (its log says \"Cannot bind\")");
        return false;
    }
    return true;
}

}  // namespace testsupport
