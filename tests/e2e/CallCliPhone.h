#pragma once

#include "e2e/E2eSession.h"
#include "servers/ProsodyServer.h"
#include "support/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e {

/// bob's engine-only phone (a call-cli process on 127.0.0.3, signed in to the session's server), its standard
/// input a FIFO the test writes commands into; its output is read from its log while the program's events
/// run, and its call engine's log is kept beside it for a failed test to print.
class CallCliPhone {
public:
    /// program: the call-cli program's path; dir: where its FIFO and log go.
    CallCliPhone(std::string program, testsupport::TempDir& dir)
        : program_(std::move(program)),
          fifo_(dir.file("bob.in")),
          log_(dir.file("bob.log")),
          engineLog_(dir.file("bob-engine.log")) {}
    ~CallCliPhone() {
        if (input_ >= 0) {
            close(input_);
        }
    }
    CallCliPhone(const CallCliPhone&) = delete;
    CallCliPhone& operator=(const CallCliPhone&) = delete;

    /// Starts the phone with the extra switches (" --video pattern") and waits until it is signed in. False,
    /// with the reason in `failure`, otherwise.
    bool start(const testservers::ProsodyServer& server, const std::string& extra) {
        if (mkfifo(fifo_.c_str(), 0600) != 0) {
            failure_ = "the phone's FIFO " + fifo_ + " was not made: " + testsupport::errnoText(errno);
            return false;
        }
        const std::string command = "exec " + program_ + " --jid bob@localhost --host 127.0.0.1 --port " +
                                    std::to_string(server.starttlsPort()) + " --encryption tls_always --ca " +
                                    server.caFile() + " --bind 127.0.0.3 --engine-log " + engineLog_ + extra +
                                    " < " + fifo_;
        if (!process_.start({"sh", "-c", command}, log_, {"CALL_CLI_PASSWORD=bob-secret"})) {
            return false;
        }
        input_ = open(fifo_.c_str(), O_WRONLY);
        if (input_ < 0) {
            failure_ = "the phone's FIFO " + fifo_ + " was not opened: " + testsupport::errnoText(errno);
            return false;
        }
        if (!waitFor("\njid ")) {
            process_.noteProblem(process_.running()
                                     ? "it printed no \"jid\" line (signed in) within 30 s"
                                     : "the test waited for its \"jid\" line (signed in) when it ended");
            return false;
        }
        return true;
    }
    bool send(const std::string& line) {
        const std::string text = line + "\n";
        return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    /// Runs the program's events until the phone printed the text; false after the limit or once the phone
    /// ended without it (`failure` then tells how).
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        E2eSession::runUntil([&] { return !process_.running() || log().find(text) != std::string::npos; },
                             limit);
        return log().find(text) != std::string::npos;
    }
    /// The rest of the line after the first occurrence of the prefix; empty when there is none.
    std::string lineAfter(const std::string& prefix) const {
        const std::string all = log();
        const size_t at = all.find(prefix);
        if (at == std::string::npos) {
            return {};
        }
        const size_t start = at + prefix.size();
        return all.substr(start, all.find('\n', start) - start);
    }
    /// The full JID it is signed in with.
    std::string jid() const { return lineAfter("\njid "); }
    /// The latest count of the peer's pictures it printed ("pictures <n> <w>x<h>"), with their size; 0 and
    /// an empty size before the first.
    int pictures(std::string* size = nullptr) const {
        const std::string all = log();
        const size_t at = all.rfind("\npictures ");
        if (at == std::string::npos) {
            return 0;
        }
        const size_t number = at + 10;
        const size_t blank = all.find(' ', number);
        if (size != nullptr) {
            *size = all.substr(blank + 1, all.find('\n', blank) - blank - 1);
        }
        return std::atoi(all.substr(number, blank - number).c_str());
    }
    std::string log() const { return process_.log(); }
    /// The last lines of its call engine's log, each with the monotonic milliseconds and the thread.
    std::string engineLogTail(std::size_t lines = 600) const {
        std::ifstream file(engineLog_);
        std::deque<std::string> kept;
        for (std::string line; std::getline(file, line);) {
            kept.push_back(std::move(line));
            if (kept.size() > lines) {
                kept.pop_front();
            }
        }
        std::string text;
        for (const std::string& line : kept) {
            text += line + "\n";
        }
        return text;
    }
    /// Why the start failed: the FIFO, or whether the phone still runs or how it ended, with its output.
    std::string failure() const { return failure_.empty() ? process_.failure() : failure_; }

private:
    std::string program_;
    std::string fifo_;
    std::string log_;
    std::string engineLog_;
    testsupport::TestProcess process_;
    int input_ = -1;
    std::string failure_;
};

}  // namespace e2e
