#pragma once

#include "TestSupport.h"

#include <string>

namespace testsupport {

/// Starts coturn as a classic STUN server without authentication on address:port (UDP and TCP, no TLS),
/// logging to the folder's "turnserver.log", and waits until it accepts TCP connections. False when it
/// did not start in 10 s (its log says why).
bool startCoturn(TestProcess& server, const TempDir& dir, const std::string& address, int port);

}  // namespace testsupport
