/*
 * Common steps for starting a server and changing its accounts; a step that fails returns false
 * and leaves its reason in failure_. startOnFreePorts runs the caller's start function and repeats
 * it when the log shows a lost port, while waitForPorts watches process, log and ports together
 * and calls the subclass's stop() on failure. The log is searched after that stop, so log() must
 * still return the failed try's text then.
 */
#include "XmppTestServer.h"

#include <algorithm>
#include <thread>

namespace testservers {

std::string XmppTestServer::failure() const {
    const std::string serverLog = log();
    return failure_ + (failure_.empty() || serverLog.empty() ? "" : "\n") +
           (serverLog.empty() ? std::string() : "The server's log:\n" + serverLog);
}

bool XmppTestServer::haveFolder() {
    if (dir_.path().empty()) {
        failure_ = "the server's folder was not made: " + dir_.failure();
        return false;
    }
    return true;
}

bool XmppTestServer::makeCertificates(const std::vector<std::string>& extraNames) {
    // Each call replaces the CA and destroys the previous one, so a pointer obtained earlier from
    // ca() must not be used afterwards.
    ca_ = std::make_unique<testsupport::TestCa>(dir_.path());
    if (!ca_->ok()) {
        failure_ = ca_->failure();
        return false;
    }
    std::vector<std::string> names = {domain_};
    names.insert(names.end(), extraNames.begin(), extraNames.end());
    certificate_ = ca_->issue("server", names);
    if (certificate_.certPath.empty()) {
        failure_ = ca_->failure();
        return false;
    }
    return true;
}

bool XmppTestServer::waitForPorts(testsupport::TestProcess& server, const std::vector<int>& ports,
                                  std::chrono::milliseconds limit,
                                  const std::vector<std::string>& failedLines) {
    // One deadline covers all ports together, but each port is tried before the clock is checked,
    // so a port that already answers passes even after the deadline.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto failedLine = [&]() -> std::string {
        for (const std::string& text : failedLines) {
            if (std::string line = logLine(text); !line.empty()) {
                return line;
            }
        }
        return {};
    };
    for (int port : ports) {
        for (;;) {
            // Whether it still ran is taken before the port is tried, so that a port it opened just before
            // it ended still counts.
            const bool ended = !server.running();
            // The zero limit leaves the waiting to this loop, which can then look at the process
            // and the log between tries.
            if (testsupport::waitForTcpPort("127.0.0.1", port, std::chrono::milliseconds(0))) {
                break;
            }
            const std::string line = failedLine();
            if (ended || !line.empty() || std::chrono::steady_clock::now() >= deadline) {
                const std::string what = "a connection on 127.0.0.1:" + std::to_string(port);
                // A matching log line is the most exact reason, so it wins over the process having
                // ended, and that over the time-out. The limit is shown in whole seconds: 1500 ms
                // reads as 1 s.
                server.noteProblem(!line.empty() ? "its log says: " + line
                                   : ended       ? "the test waited for " + what + " when it ended"
                                                 : what + " did not come within " +
                                                 std::to_string(limit.count() / 1000) + " s");
                failure_ = "the server did not start: " + server.failure();
                stop();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

std::string XmppTestServer::logLine(const std::string& text) const {
    const std::string all = log();
    const size_t at = all.find(text);
    if (at == std::string::npos) {
        return {};
    }
    const size_t begin = all.rfind('\n', at);
    const size_t from = begin == std::string::npos ? 0 : begin + 1;
    // For the log "a\nport in use\nb" and the text "in use", the match is at 7 and the line begins
    // at 2, so 11 characters give "port in use". On a last line without a newline the length is
    // huge and substr cuts it at the end of the log.
    return all.substr(from, all.find('\n', at) - from);
}

bool XmppTestServer::startOnFreePorts(const std::function<bool()>& start,
                                      const std::vector<std::string>& portTakenLines) {
    constexpr int kTries = 3;
    std::string tries;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        // Cleared for each try, so a start that succeeds on a later try leaves no reason behind;
        // the earlier ones live only in tries.
        failure_.clear();
        if (start()) {
            return true;
        }
        tries +=
            "start " + std::to_string(attempt) + " of " + std::to_string(kTries) + ": " + failure_ + "\n";
        const std::string text = log();
        // Only a lost port is worth another try; any other failure would come again, so it ends
        // the loop at once.
        if (std::none_of(portTakenLines.begin(), portTakenLines.end(),
                         [&](const std::string& line) { return text.find(line) != std::string::npos; })) {
            break;
        }
        tries += std::string("(a port found free was taken by another program before the server bound it") +
                 (attempt < kTries ? ": tried again on other ports)\n" : ")\n");
    }
    failure_ = tries;
    return false;
}

bool XmppTestServer::commandSucceeded(const std::string& step, const testsupport::CommandResult& result) {
    if (result.status != 0) {
        // Written only on failure: a command that succeeds leaves an earlier reason in place.
        failure_ = step + " failed: " + result.failure;
    }
    return result.status == 0;
}

}  // namespace testservers
