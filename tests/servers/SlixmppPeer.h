#pragma once

#include "support/TestSupport.h"

#include <chrono>
#include <string>
#include <vector>

namespace testservers {

class XmppTestServer;

/// A second XMPP client for the other side of a conversation: slixmpp_peer.py, signed in to a test
/// server. Its events come back as lines ("online <jid>", "message <from> <type> <body>", ...; see the
/// script), its commands go out through a FIFO ("message <to> <body>", "presence away text", "raw <xml>",
/// "quit"). Stopped by its process id; it also ends by itself after its lifetime.
class SlixmppPeer {
public:
    enum class Mode { Starttls, DirectTls, Plain };

    SlixmppPeer() = default;
    ~SlixmppPeer() { stop(); }
    SlixmppPeer(const SlixmppPeer&) = delete;
    SlixmppPeer& operator=(const SlixmppPeer&) = delete;

    /// Starts the peer as jid ("user@domain/resource") on the server's port for the mode and waits until
    /// it is online (roster fetched, presence sent). False, with the reason in `failure`, otherwise. The
    /// password reaches the script through its environment, not its command line; the script ends by itself
    /// after `lifetime`.
    bool start(const XmppTestServer& server, const std::string& jid, const std::string& password,
               Mode mode = Mode::Starttls, std::chrono::milliseconds timeout = std::chrono::seconds(20),
               std::chrono::seconds lifetime = std::chrono::seconds(300));
    /// `start` without the wait: the script is started and signs in while the caller goes on (several peers
    /// sign in at once); `waitFor("online ")` tells when it is in. False, with the reason in `failure`, when
    /// it could not be started.
    bool launch(const XmppTestServer& server, const std::string& jid, const std::string& password,
                Mode mode = Mode::Starttls, std::chrono::seconds lifetime = std::chrono::seconds(300));
    /// Sends one command line (no newline inside).
    bool command(const std::string& line);
    /// Waits until a line of output contains the text.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Waits until at least count lines start with the prefix.
    bool waitForLines(const std::string& prefix, size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Lines printed so far.
    std::vector<std::string> lines() const;
    std::string output() const { return process_.log(); }
    /// Why the start or the last wait failed: the step with its errno, or whether the script still runs or
    /// how it ended, what was awaited, and its output.
    std::string failure() const { return failure_.empty() ? process_.failure() : failure_; }
    /// The file the script's lines (and errors) are written to, for a person to follow.
    const std::string& outputPath() const { return process_.logPath(); }
    /// The script's process id; -1 when it was not started or was stopped.
    pid_t pid() const { return process_.pid(); }
    void stop();

private:
    testsupport::TempDir dir_;
    testsupport::TestProcess process_;
    int fifo_ = -1;
    std::string failure_;
};

}  // namespace testservers
