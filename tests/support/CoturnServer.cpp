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
    return waitForTcpPort(address, port, std::chrono::seconds(10));
}

}  // namespace testsupport
