#include "XmppTestServer.h"

#include <algorithm>

namespace testservers {

bool XmppTestServer::makeCertificates(const std::vector<std::string>& extraNames) {
    ca_ = std::make_unique<testsupport::TestCa>(dir_.path());
    if (!ca_->ok()) {
        return false;
    }
    std::vector<std::string> names = {domain_};
    names.insert(names.end(), extraNames.begin(), extraNames.end());
    certificate_ = ca_->issue("server", names);
    return !certificate_.certPath.empty();
}

bool XmppTestServer::waitForPorts(const std::vector<int>& ports, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (int port : ports) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (!testsupport::waitForTcpPort("127.0.0.1", port, left)) {
            stop();
            return false;
        }
    }
    return true;
}

bool XmppTestServer::startOnFreePorts(const std::function<bool()>& start,
                                      const std::vector<std::string>& portTakenLines) {
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (start()) {
            return true;
        }
        const std::string text = log();
        if (std::none_of(portTakenLines.begin(), portTakenLines.end(),
                         [&](const std::string& line) { return text.find(line) != std::string::npos; })) {
            return false;
        }
    }
    return false;
}

}  // namespace testservers
