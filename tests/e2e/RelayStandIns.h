#pragma once

#include "support/TestSupport.h"

#include <chrono>
#include <string>
#include <tuple>

namespace e2e {

/// The service's STUN and relay servers for a call test: the relay stand-in twice, on a loopback address of
/// their own, each on a port the system chose as it bound (read from its listening line). Test programs
/// running at once, and servers of the machine on the service's own ports, never stand in each other's way.
/// Stopped by their process ids when the object goes.
class RelayStandIns {
public:
    static constexpr const char* kAddress = "127.0.0.100";

    /// Starts both from the stand-in program, logging into the folder, and waits until they listen. False,
    /// with the reason in `failure`, otherwise.
    bool start(const std::string& program, const testsupport::TempDir& dir) {
        for (auto [relay, port, name] :
             {std::tuple{&stun_, &stunPort_, "stun"}, std::tuple{&turn_, &turnPort_, "turn"}}) {
            const std::string listening = std::string("relay-standin listening on ") + kAddress + ":";
            if (!relay->start({program, "--listen", kAddress, "--port", "0"},
                              dir.file(std::string("relay-") + name + ".log")) ||
                (*port = testsupport::waitForPortAfter(*relay, listening, std::chrono::seconds(30))) == 0) {
                failure_ = std::string("the ") + name + " relay stand-in did not start: " + relay->failure();
                return false;
            }
        }
        return true;
    }
    std::string address() const { return kAddress; }
    int stunPort() const { return stunPort_; }
    int turnPort() const { return turnPort_; }
    /// The program's endpoint lines that name them (CR LF after each).
    std::string endpointLines() const {
        return "stunHost=" + address() + "\r\nstunPort=" + std::to_string(stunPort_) +
               "\r\nturnHost=" + address() + "\r\nturnPort=" + std::to_string(turnPort_) + "\r\n";
    }
    const std::string& failure() const { return failure_; }

private:
    std::string failure_;
    testsupport::TestProcess stun_;
    testsupport::TestProcess turn_;
    int stunPort_ = 0;
    int turnPort_ = 0;
};

}  // namespace e2e
