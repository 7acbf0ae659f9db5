#pragma once

#include "support/TestSupport.h"

#include <chrono>
#include <string>
#include <unistd.h>

namespace e2e {

/// The service's STUN and relay servers for a call test: the relay stand-in twice, on their fixed ports
/// (19302 and 19222), on a loopback address of this run so that test programs running at once rarely
/// meet. Stopped by their process ids when the object goes.
class RelayStandIns {
public:
    /// Starts both from the stand-in program, logging into the folder, and waits until they listen.
    bool start(const std::string& program, const testsupport::TempDir& dir) {
        address_ = "127.0.0." + std::to_string(100 + getpid() % 100);
        for (auto [relay, port] : {std::pair{&stun_, 19302}, std::pair{&turn_, 19222}}) {
            if (!relay->start({program, "--listen", address_, "--port", std::to_string(port)},
                              dir.file("relay-" + std::to_string(port) + ".log")) ||
                !testsupport::waitForOutput(*relay, "listening on", std::chrono::seconds(5))) {
                failure_ = relay->log();
                return false;
            }
        }
        return true;
    }
    const std::string& address() const { return address_; }
    const std::string& failure() const { return failure_; }

private:
    std::string address_;
    std::string failure_;
    testsupport::TestProcess stun_;
    testsupport::TestProcess turn_;
};

}  // namespace e2e
