#pragma once

#include "support/TestSupport.h"

#include <chrono>
#include <memory>
#include <string>
#include <unistd.h>

namespace e2e {

/// The service's STUN and relay servers for a call test: the relay stand-in twice, on their fixed ports
/// (19302 and 19222), on a loopback address of this run. Test programs running at once may still draw the
/// same one: an address whose ports are taken is left for the next one. Stopped by their process ids when
/// the object goes.
class RelayStandIns {
public:
    /// Addresses tried, from 127.0.0.100 to 127.0.0.199.
    static constexpr int kAddresses = 100;

    /// Starts both from the stand-in program, logging into the folder, and waits until they listen.
    bool start(const std::string& program, const testsupport::TempDir& dir) {
        for (int attempt = 0; attempt < kAddresses; ++attempt) {
            address_ = "127.0.0." + std::to_string(100 + (getpid() + attempt) % kAddresses);
            stun_ = std::make_unique<testsupport::TestProcess>();
            turn_ = std::make_unique<testsupport::TestProcess>();
            bool listening = true;
            for (auto [relay, port] : {std::pair{stun_.get(), 19302}, std::pair{turn_.get(), 19222}}) {
                if (!relay->start({program, "--listen", address_, "--port", std::to_string(port)},
                                  dir.file("relay-" + std::to_string(port) + ".log")) ||
                    !testsupport::waitForOutput(*relay, "listening on", std::chrono::seconds(30))) {
                    failure_ = relay->log();
                    listening = false;
                    break;
                }
            }
            if (listening) {
                return true;
            }
            if (failure_.find("cannot bind") == std::string::npos) {
                return false;
            }
        }
        return false;
    }
    const std::string& address() const { return address_; }
    const std::string& failure() const { return failure_; }

private:
    std::string address_;
    std::string failure_;
    std::unique_ptr<testsupport::TestProcess> stun_;
    std::unique_ptr<testsupport::TestProcess> turn_;
};

}  // namespace e2e
