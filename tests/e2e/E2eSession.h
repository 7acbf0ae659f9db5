#pragma once

#include "servers/ProsodyServer.h"
#include "servers/SlixmppPeer.h"
#include "support/TestSupport.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace e2e {

/// What an end-to-end test of the program runs against: a data folder of its own (XDG_DATA_HOME), Prosody
/// with the accounts alice and bob, bob signed in as the other client, the run's CA trusted
/// (SSL_CERT_FILE), and the endpoint file pointing the service's names at the test server. The program's
/// windows appear on the test program's Xvfb.
///
/// Thread: the test's main thread (the UI thread). Every wait is bounded; the servers are stopped by their
/// process ids when the session goes.
class E2eSession {
public:
    static constexpr const char* kAlice = "alice@localhost";
    static constexpr const char* kAlicePassword = "alice-secret";

    E2eSession();
    ~E2eSession();

    /// Starts the server, makes the accounts, prepares the data folder as start-up does and starts bob.
    /// `beforeBob`, when given, runs once the accounts exist and before bob signs in (more accounts, stored
    /// rosters); its false fails the start. False with the reason in `failure`.
    bool start(const std::function<bool(testservers::ProsodyServer&)>& beforeBob = {});
    const std::string& failure() const { return failure_; }

    /// Writes the endpoint file: the service's names pointing at the test server, then the extra
    /// "key=value" lines (CR LF after each).
    static void writeEndpoints(const std::string& extraLines = std::string());
    /// The "logPort", "stunPort" and "turnPort" lines (CR LF after each), each a port nothing listens at: the
    /// program's remote log, STUN and relay requests to the loopback address reach no server of the machine.
    static std::string unusedServicePorts();

    /// Stores the account settings of a Jabber account for alice on the server's STARTTLS port, as the
    /// login panel would after Sign In (remembered password: the program can sign in alone).
    void saveAliceAccount(const std::string& password = kAlicePassword);
    /// The same for any user name and password on any server's STARTTLS port (another server than the
    /// session's own, ejabberd).
    static void saveAccount(const std::string& username, const std::string& password, int starttlsPort);

    testservers::ProsodyServer& server() { return server_; }
    testservers::SlixmppPeer& bob() { return bob_; }
    const std::string& dataHome() const { return dataHome_.path(); }

    /// Delivers events until the condition holds; false when the time-out passed first.
    static bool runUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds limit = std::chrono::seconds(20));
    /// The first widget of that object name among the application's windows and their children.
    static QWidget* findWidget(const char* objectName);
    /// Saves the whole screen as `<build>/screenshots/<name>.png`.
    static void screenshotScreen(const QString& name);

private:
    testsupport::TempDir dataHome_;
    testsupport::ScopedEnv xdgData_;
    testservers::ProsodyServer server_;
    testservers::SlixmppPeer bob_;
    std::unique_ptr<testsupport::ScopedEnv> caFile_;
    std::string failure_;
};

}  // namespace e2e
