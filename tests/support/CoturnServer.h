#pragma once

#include "TestSupport.h"

#include <string>

namespace testsupport {

/// Starts coturn as a classic STUN server without authentication on address:port (UDP and TCP, no TLS),
/// logging to the folder's "turnserver.log", and waits until it accepts TCP connections and has set up its
/// servers. False, with the reason in `server.failure()`, when it did not start in 10 s, ended, or could
/// not bind the port (another program holds it: coturn goes on trying, and that program answers there).
bool startCoturn(TestProcess& server, const TempDir& dir, const std::string& address, int port);

}  // namespace testsupport
