#pragma once

#include "support/TestCa.h"
#include "support/TestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testservers {

/// A real XMPP server started by a test on 127.0.0.1: its own configuration and data in a temporary
/// folder, free high ports, a certificate from a CA made for this run, stopped by its process id.
/// Domain "localhost" (rooms on "conference.localhost"), so a client verifies the certificate against the
/// name it connects to.
///
/// Not thread-safe; one test thread drives it. Every wait is bounded.
class XmppTestServer {
public:
    virtual ~XmppTestServer() = default;

    /// Writes the configuration, makes the certificates, starts the server and waits until its ports
    /// answer. False (with the step and its reason in `failure`) when any step fails; the server is then
    /// stopped again.
    virtual bool start() = 0;
    /// Stops the server by its process id and waits for it; nothing it started is left running.
    virtual void stop() = 0;
    /// Creates an account through the server's own administration tool, on `domain()` unless another
    /// domain of the server is named.
    virtual bool addUser(const std::string& user, const std::string& password,
                         const std::string& domain = std::string()) = 0;
    /// The server's own log, for failure messages.
    virtual std::string log() const = 0;
    /// Why the last start or account change failed, for a test's message: the step (with each try of a
    /// start tried again), the command with its exit status or signal, or the errno, then the server's log.
    /// Only the log while nothing failed.
    std::string failure() const;

    const std::string& domain() const { return domain_; }
    const std::string& mucDomain() const { return mucDomain_; }
    /// A second domain of the server that offers no SASL mechanism, only the non-SASL login.
    const std::string& legacyDomain() const { return legacyDomain_; }
    /// c2s port that offers STARTTLS.
    int starttlsPort() const { return starttlsPort_; }
    /// c2s port with TLS from the first byte.
    int directTlsPort() const { return directTlsPort_; }
    /// c2s port that offers no TLS at all; 0 when the server has none.
    int plainPort() const { return plainPort_; }
    /// The CA a client must trust (valid once `start` succeeded).
    std::string caFile() const { return ca_ ? ca_->caCertPath() : std::string(); }
    /// The run's CA, to issue certificates for other local servers the client must trust; null before
    /// `start`.
    testsupport::TestCa* ca() const { return ca_.get(); }
    const testsupport::TestCa::Issued& certificate() const { return certificate_; }
    const std::string& folder() const { return dir_.path(); }

    /// Where each start gets its ports: ports found free, by default. A test of the start itself hands out a
    /// port another program holds, as when a port found free is taken before the server binds it. A start
    /// asks until it has as many different ports as it needs.
    void setPortSource(std::function<int()> source) { portSource_ = std::move(source); }

protected:
    std::string domain_ = "localhost";
    std::string mucDomain_ = "conference.localhost";
    std::string legacyDomain_ = "legacy.localhost";
    int starttlsPort_ = 0;
    int directTlsPort_ = 0;
    int plainPort_ = 0;
    /// Makes the CA and the server's certificate for the domain and the given extra names; false, with the
    /// step in `failure_`, when that failed.
    bool makeCertificates(const std::vector<std::string>& extraNames);
    /// Waits until every port answers, all within the time, giving up as soon as the server ended or its log
    /// holds one of the lines that tell a failed start; stops the server and returns false, with the
    /// reason in `failure_`, otherwise.
    bool waitForPorts(testsupport::TestProcess& server, const std::vector<int>& ports,
                      std::chrono::milliseconds limit, const std::vector<std::string>& failedLines);
    /// Runs the start on free ports, and again on others (three tries in all) while it failed because a port
    /// found free was taken by another program before the server bound it: the log then holds one of the
    /// lines.
    bool startOnFreePorts(const std::function<bool()>& start, const std::vector<std::string>& portTakenLines);
    /// The whole line of the log that holds the text; "" when none does.
    std::string logLine(const std::string& text) const;
    /// False, with the reason in `failure_`, when the server's folder could not be made.
    bool haveFolder();
    /// The command's result as a step of an account change: true when it exited with 0, else false with the
    /// step and the failure in `failure_`.
    bool commandSucceeded(const std::string& step, const testsupport::CommandResult& result);

    std::string failure_;

    std::function<int()> portSource_ = testsupport::freeTcpPort;
    std::unique_ptr<testsupport::TestCa> ca_;
    testsupport::TestCa::Issued certificate_;
    testsupport::TempDir dir_;
};

}  // namespace testservers
