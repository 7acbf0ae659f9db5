#pragma once

#include "servers/XmppTestServer.h"

namespace testservers {

/// Prosody 0.12 with: STARTTLS and direct-TLS c2s ports, no s2s/http/component ports, in-band
/// registration, a "conference.localhost" multi-user chat component without room locking, vCards,
/// directory search over all users, the non-SASL login, and a password-recovery query of our own
/// (mod_password_recovery.lua beside this file). Passwords are stored in plain form, so every mechanism
/// Prosody has for them is offered; `legacyDomain` offers none of them. Accounts are made with prosodyctl.
class ProsodyServer : public XmppTestServer {
public:
    ProsodyServer() = default;
    ~ProsodyServer() override { stop(); }

    bool start() override;
    /// Stops the running server and starts it again on the same ports, certificates and accounts (a server
    /// that went away and came back). False, as `start`, when it does not answer again.
    bool restart();
    void stop() override;
    bool addUser(const std::string& user, const std::string& password,
                 const std::string& domain = std::string()) override;
    /// Deletes the account (prosodyctl deluser); its sessions are closed.
    bool deleteUser(const std::string& user);
    std::string log() const override;

private:
    std::string configFile() const { return dir_.file("prosody.cfg.lua"); }
    bool writeConfig();

    testsupport::TestProcess process_;
};

}  // namespace testservers
