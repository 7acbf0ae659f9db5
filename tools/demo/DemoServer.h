#pragma once

#include "servers/ProsodyServer.h"
#include "servers/SlixmppPeer.h"
#include "support/TestSupport.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace demo {

/// A throwaway server to try the client against: Prosody with the tests' set-up on free ports of 127.0.0.1
/// (domain "localhost", a CA made at start), the accounts alice, bob, carol and dave with random passwords,
/// bob, carol and dave on alice's contact list with mutual subscriptions, bob signed in through the tests'
/// slixmpp peer, and the own service's domain played by a component (`kServiceDomain`), for as long as the
/// object lives. The passwords are kept in a file of mode 0600 in the given folder; nothing prints them.
///
/// Thread: one thread drives it. Every wait is bounded. Prosody and the peers are stopped by their process
/// ids when the object goes (or on `stop`); their folders go with them.
class DemoServer {
public:
    static constexpr const char* kAlice = "alice@localhost";
    static constexpr const char* kBob = "bob@localhost";
    /// The domain the client takes for the own service (its telephone gateway and payment transport): a
    /// component of the demo server that says plainly what the demo does not have.
    static constexpr const char* kServiceDomain = "service.localhost";
    /// What bob puts before the text of each chat message he answers.
    static constexpr const char* kBobEcho = "bob got: ";

    /// Keeps the password file in folder, which must exist and stay until the object goes.
    explicit DemoServer(const std::string& folder);
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    /// Starts the server, makes the accounts and the contacts, writes the password file and signs bob in;
    /// bob answers every chat message from then on. Each step done is told to `progress` when one is given
    /// (the steps take seconds each on a busy machine). False, with the reason in `failure`, when a step
    /// fails; whatever started is stopped again.
    bool start(const std::function<void(const std::string&)>& progress = {});
    void stop();
    const std::string& failure() const { return failure_; }

    const testservers::ProsodyServer& server() const { return server_; }
    testservers::SlixmppPeer& bob() { return bob_; }
    /// The component of the service's domain (its events, one per line, in its log).
    testsupport::TestProcess& services() { return services_; }
    /// The password of an account by its user name ("alice"); "" for none.
    std::string password(const std::string& user) const;
    const std::string& passwordFile() const { return passwordFile_; }

private:
    bool makeAccounts();
    bool makeContacts();
    bool startServices();
    bool fail(const std::string& reason);

    testservers::ProsodyServer server_;
    testservers::SlixmppPeer bob_;
    testsupport::TestProcess services_;
    std::string servicesLog_;
    std::string componentSecret_;
    std::map<std::string, std::string> passwords_;
    std::string passwordFile_;
    std::string failure_;
};

/// Whether a line of a slixmpp peer's output tells of an available presence from a resource of the bare JID.
bool isAvailablePresence(const std::string& line, const std::string& bareJid);

}  // namespace demo
