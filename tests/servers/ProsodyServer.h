#pragma once

#include "servers/XmppTestServer.h"

#include <string>
#include <vector>

namespace testservers {

/// Prosody 0.12 with: STARTTLS and direct-TLS c2s ports, no s2s/http/component ports, in-band
/// registration, a "conference.localhost" multi-user chat component without room locking (any occupant
/// may set a topic), vCards, the non-SASL login, and two modules of our own beside this file: directory
/// search over all users (mod_directory_search.lua) and a password-recovery query
/// (mod_password_recovery.lua). Passwords are stored in plain form, so every mechanism Prosody has for
/// them is offered; `legacyDomain` offers none of them. Accounts are made with prosodyctl.
class ProsodyServer : public XmppTestServer {
public:
    ProsodyServer() = default;
    ~ProsodyServer() override { stop(); }

    bool start() override;
    /// Stops the running server and starts it again on the same ports, certificates and accounts (a server
    /// that went away and came back). False, with the reason in `failure`, when it does not answer again.
    bool restart();
    void stop() override;
    bool addUser(const std::string& user, const std::string& password,
                 const std::string& domain = std::string()) override;
    /// Deletes the account (prosodyctl deluser); its sessions are closed.
    bool deleteUser(const std::string& user);
    std::string log() const override;
    /// The server's process id; -1 when it was not started or was stopped.
    pid_t pid() const { return process_.pid(); }

    /// Adds an external component (XEP-0114) for the domain with that secret, on a port of its own; call
    /// before `start`.
    void enableComponent(const std::string& domain, const std::string& secret) {
        componentDomain_ = domain;
        componentSecret_ = secret;
    }
    /// The component port; 0 without a component.
    int componentPort() const { return componentPort_; }

    /// One contact of a stored roster.
    struct RosterEntry {
        std::string jid;
        std::string name;  ///< empty for none
        std::string subscription = "both";
    };
    /// Writes the user's roster into the server's store, replacing what was there. Takes effect at the
    /// user's next sign-in (call it while the user is offline). The JIDs and names must not hold quotes or
    /// backslashes. False, with the reason in `failure`, when the file could not be written.
    bool writeRoster(const std::string& user, const std::vector<RosterEntry>& entries,
                     const std::string& domain = std::string());

private:
    /// One start on ports found free.
    bool startOnce();
    /// Starts the server with the configuration written and waits for its ports.
    bool run();
    std::string configFile() const { return dir_.file("prosody.cfg.lua"); }
    bool writeConfig();

    testsupport::TestProcess process_;
    std::string componentDomain_;
    std::string componentSecret_;
    int componentPort_ = 0;
};

}  // namespace testservers
