#pragma once

#include "ManualVandrelClock.h"

#include "call/VandrelContext.h"
#include "net/ZConnection.h"
#include "support/UdpTestPeer.h"

#include <chrono>
#include <string>
#include <vector>

/// One engine's context on 127.0.0.2 with a manual clock, whose log lines go as syslog datagrams to a
/// listener on 127.0.0.1, so a test can read what the engine logged.
class LoggedEngine {
public:
    LoggedEngine() : logPort_(startLogHost()), connection(true, "127.0.0.1", logPort_.c_str()) {
        connection.Start();
        context.SetClock(&clock);
        context.SetBindAddress("127.0.0.2");
        context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
    }

    std::vector<std::string> lines() { return logHost.requests(); }

    /// Waits (bounded) until a line holding text has arrived.
    bool waitForLine(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(20)) {
        return logHost.waitForRequestHolding(text, bound);
    }

private:
    std::string startLogHost() {
        logHost.listen();
        return std::to_string(logHost.port());
    }

    UdpTestPeer logHost;
    const std::string logPort_;

public:
    ZConnection connection;
    ManualVandrelClock clock;
    VandrelContext context{&connection};
};
