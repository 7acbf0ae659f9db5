#pragma once

#include "servers/XmppTestServer.h"

#include <sys/types.h>

namespace testservers {

/// ejabberd 23.01 with three c2s listeners (STARTTLS, direct TLS, and one without TLS), all on
/// 127.0.0.1; plain password storage so DIGEST-MD5 and PLAIN are both offered (`plainDomain` offers PLAIN
/// without DIGEST-MD5, `legacyDomain` no SASL mechanism at all); stream compression; the non-SASL login;
/// in-band registration; rooms on "conference.localhost"; vCards with search; and pings from the server. The
/// Erlang node listens for its administration tool on 127.0.0.1 at a fixed port of its own, so no port mapper
/// daemon is started at all. Accounts are made with ejabberdctl.
class EjabberdServer : public XmppTestServer {
public:
    EjabberdServer() = default;
    ~EjabberdServer() override { stop(); }

    bool start() override;
    void stop() override;
    bool addUser(const std::string& user, const std::string& password,
                 const std::string& domain = std::string()) override;
    std::string log() const override;
    const std::string& plainDomain() const { return plainDomain_; }
    /// Before `start`: ping each client after that many idle seconds and drop one that leaves a ping
    /// unanswered for `answerWithin` seconds (otherwise pings come after an idle minute and drop nobody).
    void pingEvery(int seconds, int answerWithin) {
        pingSeconds_ = seconds;
        pingAnswerSeconds_ = answerWithin;
    }

    /// Before `start`: registration and password changes refuse a password of less entropy than that (in
    /// bits; ejabberd's password strength rule), with a not-acceptable error.
    void requirePasswordStrength(int bits) { passwordStrength_ = bits; }

    /// Before `start`: the server's discovery items include the node of its ad-hoc commands ("Commands").
    void reportCommands() { reportCommands_ = true; }

private:
    /// One start on ports found free.
    bool startOnce();
    /// Waits until the node's log says it accepts on each client port: false, with the node stopped, as
    /// soon as a port was taken or the node ended, or after the start's time limit.
    bool waitUntilListening();
    /// The end of the node's log line saying it accepts client connections on the port.
    static std::string accepting(int port);
    bool writeConfig();
    std::vector<std::string> ctl(const std::vector<std::string>& command) const;
    pid_t nodePid() const;

    std::string plainDomain_ = "plain.localhost";
    int distributionPort_ = 0;
    int pingSeconds_ = 0;
    int pingAnswerSeconds_ = 0;
    int passwordStrength_ = 0;
    bool reportCommands_ = false;
    testsupport::TestProcess process_;
};

}  // namespace testservers
