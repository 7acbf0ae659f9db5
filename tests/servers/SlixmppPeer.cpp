/*
 * Drives a Python XMPP client as a child process through two one-way channels: commands go in
 * through a FIFO, and events come back as lines in the process's log. A launch creates and opens
 * the FIFO before the script starts, since the script gets its path as an argument. The waiting
 * methods read the collected output again rather than consume it, so lines stay visible to later
 * calls. Stopping ends the process and then closes the FIFO, after which commands are refused.
 */
#include "SlixmppPeer.h"

#include "servers/XmppTestServer.h"

#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifndef QUORVALEN_TEST_SERVERS_DIR
#error "QUORVALEN_TEST_SERVERS_DIR must name the folder of slixmpp_peer.py"
#endif

namespace testservers {

// Waits only if the launch worked. The awaited text ends in a space because the script's line goes
// on with the JID.
bool SlixmppPeer::start(const XmppTestServer& server, const std::string& jid, const std::string& password,
                        Mode mode, std::chrono::milliseconds timeout, std::chrono::seconds lifetime) {
    return launch(server, jid, password, mode, lifetime) && waitFor("online ", timeout);
}

bool SlixmppPeer::launch(const XmppTestServer& server, const std::string& jid, const std::string& password,
                         Mode mode, std::chrono::seconds lifetime) {
    stop();
    failure_.clear();
    std::string fifoPath = dir_.file("commands");
    if (mkfifo(fifoPath.c_str(), 0600) != 0) {
        failure_ = "the peer's command FIFO " + fifoPath + " was not made: " + testsupport::errnoText(errno);
        return false;
    }
    // Held open read-write, so writes never block or fail for want of a reader.
    fifo_ = open(fifoPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifo_ < 0) {
        failure_ =
            "the peer's command FIFO " + fifoPath + " was not opened: " + testsupport::errnoText(errno);
        return false;
    }
    // This choice and the mode name below must agree, or the script would speak the wrong protocol
    // to the port; a new mode needs an entry in both.
    int port = mode == Mode::Starttls    ? server.starttlsPort()
               : mode == Mode::DirectTls ? server.directTlsPort()
                                         : server.plainPort();
    const char* modeName = mode == Mode::Starttls ? "starttls" : mode == Mode::DirectTls ? "direct" : "plain";
    // The system interpreter: slixmpp is a Debian package, invisible to any other Python on the PATH.
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     std::string(QUORVALEN_TEST_SERVERS_DIR) + "/slixmpp_peer.py",
                                     "--jid",
                                     jid,
                                     "--port",
                                     std::to_string(port),
                                     "--mode",
                                     modeName,
                                     "--ca",
                                     server.caFile(),
                                     "--commands",
                                     fifoPath,
                                     "--lifetime",
                                     std::to_string(lifetime.count())};
    // PYTHONUNBUFFERED makes each printed line reach the log at once; otherwise Python would hold
    // output back in its buffer and the waits could time out on events that had already happened.
    return process_.start(argv, dir_.file("peer.log"), {"PYTHONUNBUFFERED=1", "SLIXMPP_PEER_PASSWORD=" + password});
}

// A line break inside would reach the script as two commands, so such a line is refused, as is any
// command while no FIFO is open. For "quit" five bytes must be written, and a shorter write counts
// as failure. True means the command is in the FIFO, not that the script has acted on it.
bool SlixmppPeer::command(const std::string& line) {
    if (fifo_ < 0 || line.find('\n') != std::string::npos) {
        return false;
    }
    std::string text = line + "\n";
    return write(fifo_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool SlixmppPeer::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
    return testsupport::waitForOutput(process_, text, timeout);
}

// Counts over the whole output so far, not just new lines: if two "message " lines are there
// already, waiting for one more takes a count of 3.
bool SlixmppPeer::waitForLines(const std::string& prefix, size_t count, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        size_t found = 0;
        for (const std::string& line : lines()) {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a test for the prefix.
            found += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        if (found >= count) {
            return true;
        }
        // Comes after the count, so even a zero timeout looks once. An ended script can print
        // nothing more, so the wait then stops early.
        if (std::chrono::steady_clock::now() >= deadline || !process_.running()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<std::string> SlixmppPeer::lines() const {
    std::vector<std::string> result;
    std::istringstream in(process_.log());
    // A last line without its line break is returned as well, so a line still being written may
    // appear cut short.
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

void SlixmppPeer::stop() {
    process_.stop();
    if (fifo_ >= 0) {
        close(fifo_);
        // Marks the FIFO as closed, so a second stop, such as the destructor's, does not close a
        // descriptor number that may by then belong to something else.
        fifo_ = -1;
    }
}

}  // namespace testservers
