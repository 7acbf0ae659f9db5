#pragma once

#include "servers/XmppTestServer.h"

namespace testservers {

/// Prosody 0.12 with: STARTTLS and direct-TLS c2s ports, no s2s/http/component ports, in-band
/// registration, a "conference.localhost" multi-user chat component without room locking, vCards,
/// directory search over all users, and the non-SASL login. Passwords are stored in plain form, so every
/// mechanism Prosody has for them is offered. Accounts are made with prosodyctl.
class ProsodyServer : public XmppTestServer {
public:
    ProsodyServer() = default;
    ~ProsodyServer() override { stop(); }

    bool start() override;
    void stop() override;
    bool addUser(const std::string& user, const std::string& password) override;
    std::string log() const override;

private:
    std::string configFile() const { return dir_.file("prosody.cfg.lua"); }
    bool writeConfig();

    testsupport::TestProcess process_;
};

}  // namespace testservers
