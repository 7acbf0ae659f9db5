#pragma once

#include "support/TestSupport.h"

#include "base/String.h"

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

/// The page server of tests/ui/webview/fixtures (its path given), on 127.0.0.1 at a port the system
/// chooses, plain or with a certificate. Stopped by its process id when it goes.
class PageServer {
public:
    explicit PageServer(std::string script) : script_(std::move(script)) {}

    bool start(const std::string& certPath = {}, const std::string& keyPath = {}) {
        std::vector<std::string> argv = {"python3", script_, "0"};
        if (!certPath.empty()) {
            argv.push_back(certPath);
            argv.push_back(keyPath);
        }
        if (!process_.start(argv, folder_.file("server.log"))) {
            return false;
        }
        port_ = waitForListeningPort(process_, std::chrono::seconds(10));
        return port_ != 0;
    }
    /// scheme://127.0.0.1:<port> followed by the path.
    quorvalen::String url(const std::string& path, const char* scheme = "http") const {
        return quorvalen::String::fromUtf8(std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path);
    }
    std::string log() const { return process_.log(); }
    /// Why the start failed: whether the server still runs or how it ended, and its output.
    std::string failure() const { return process_.failure(); }
    /// How many times the path was asked for.
    int requests(const std::string& path) const {
        const std::string line = "GET " + path + "\n";
        const std::string text = log();
        int count = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

private:
    std::string script_;
    TempDir folder_;
    TestProcess process_;
    int port_ = 0;
};

/// A home for the web-page window's process whose certificate store trusts the test authority (the engine
/// reads the user's NSS database), so pages from an HTTPS fixture verify.
class TrustingHome {
public:
    explicit TrustingHome(const std::string& caCertPath) {
        using namespace std::chrono_literals;
        const std::string database = folder_.file(".pki/nssdb");
        ok_ = runCommand({"mkdir", "-p", database}, 10s) == 0 &&
              runCommand({"certutil", "-N", "-d", "sql:" + database, "--empty-password"}, 120s) == 0 &&
              runCommand({"certutil", "-A", "-d", "sql:" + database, "-n", "quorvalen test CA", "-t", "C,,", "-i",
                          caCertPath},
                         120s) == 0;
    }
    bool ok() const { return ok_; }
    const std::string& path() const { return folder_.path(); }

private:
    TempDir folder_;
    bool ok_ = false;
};

}  // namespace testsupport
