#pragma once

#include "ManualVandrelClock.h"

#include "call/VandrelContext.h"
#include "net/ZConnection.h"
#include "support/UdpTestPeer.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

/// One engine's context on 127.0.0.2 with a manual clock, whose log lines go as syslog datagrams to a
/// listener on 127.0.0.1, so a test can read what the engine logged.
class LoggedEngine {
public:
    LoggedEngine() : logPort_(listen()), connection(true, "127.0.0.1", logPort_.c_str()) {
        connection.Start();
        context.SetClock(&clock);
        context.SetBindAddress("127.0.0.2");
        context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
    }

    std::vector<std::string> lines() { return logHost.requests(); }

    /// Waits (bounded) until a line holding text has arrived.
    bool waitForLine(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            for (const std::string& line : lines()) {
                if (line.find(text) != std::string::npos) {
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    std::string listen() {
        logHost.serve([](const std::string&, const sockaddr_in&) { return std::vector<UdpTestPeer::Reply>{}; });
        return std::to_string(logHost.port());
    }

    UdpTestPeer logHost;
    const std::string logPort_;

public:
    ZConnection connection;
    ManualVandrelClock clock;
    VandrelContext context{&connection};
};
