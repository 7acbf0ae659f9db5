#pragma once

// One call-cli (or xmpp-cli) process signed in to a test Prosody, for the tests and the benches that drive
// the command-line clients: its standard input is a FIFO the caller writes commands into, its output a
// log the caller waits on.
#include "servers/ProsodyServer.h"
#include "support/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifndef CALL_CLI
#error "CALL_CLI must name the call-cli program"
#endif
#ifndef XMPP_CLI
#error "XMPP_CLI must name the xmpp-cli program"
#endif

namespace callclitest {

/// One call-cli process whose standard input is a FIFO the test writes commands into.
class Phone {
public:
    Phone(testsupport::TempDir& dir, const std::string& name)
        : fifo_(dir.file(name + ".in")), log_(dir.file(name)) {}
    ~Phone() {
        if (input_ >= 0) {
            close(input_);
        }
    }
    /// bind: the address its media sockets bind to; empty leaves them on every address, as the program's are.
    bool start(const testservers::ProsodyServer& server, const std::string& jid, const std::string& password,
               const std::string& bind, bool autoAnswer, const std::string& extra = "") {
        return run(CALL_CLI, "CALL_CLI_PASSWORD", server, jid, password,
                   (bind.empty() ? "" : " --bind " + bind) + (autoAnswer ? " --auto-answer" : "") + extra);
    }
    /// A command the program is started through (e.g. "taskset -c 2 chrt -f 20"), for the benches that pin
    /// the processes; it must exec the program, so that the process stopped is the program. Before `start`.
    void setLauncher(const std::string& launcher) { launcher_ = launcher; }
    /// The same account options for xmpp-cli, which only prints what arrives.
    bool startXmppCli(const testservers::ProsodyServer& server, const std::string& jid,
                      const std::string& password) {
        return run(XMPP_CLI, "XMPP_CLI_PASSWORD", server, jid, password, "");
    }
    /// Writes the command line; false when it could not be written whole.
    bool send(const std::string& line) {
        const std::string text = line + "\n";
        return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    bool waitFor(const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        return testsupport::waitForOutput(process_, text, bound);
    }
    /// The rest of the first output line that starts with the prefix.
    std::string lineAfter(const std::string& prefix) {
        const std::string log = process_.log();
        const size_t at = log.find(prefix);
        if (at == std::string::npos) {
            return {};
        }
        const size_t start = at + prefix.size();
        return log.substr(start, log.find('\n', start) - start);
    }
    std::string log() const { return process_.log(); }
    /// Why the start failed: the FIFO, or whether the program still runs or how it ended, with its output.
    std::string failure() const { return failure_.empty() ? process_.failure() : failure_; }
    /// The program's process id (the shell execs it), for reading its CPU time.
    pid_t pid() const { return process_.pid(); }

private:
    bool run(const char* program, const char* passwordVariable, const testservers::ProsodyServer& server,
             const std::string& jid, const std::string& password, const std::string& extra) {
        if (mkfifo(fifo_.c_str(), 0600) != 0) {
            failure_ = "the FIFO " + fifo_ + " was not made: " + testsupport::errnoText(errno);
            return false;
        }
        const std::string command = "exec " + launcher_ + (launcher_.empty() ? "" : " ") + std::string(program) +
                                    " --jid '" + jid +
                                    "' --host 127.0.0.1 --port " + std::to_string(server.starttlsPort()) +
                                    " --encryption tls_always --ca " + server.caFile() + extra + " < " + fifo_;
        if (!process_.start({"sh", "-c", command}, log_, {std::string(passwordVariable) + "=" + password})) {
            return false;
        }
        input_ = open(fifo_.c_str(), O_WRONLY);  // returns once the shell has opened its end
        if (input_ < 0) {
            failure_ = "the FIFO " + fifo_ + " was not opened: " + testsupport::errnoText(errno);
            return false;
        }
        return true;
    }

    std::string fifo_;
    std::string log_;
    std::string launcher_;
    testsupport::TestProcess process_;
    int input_ = -1;
    std::string failure_;
};

}  // namespace callclitest
