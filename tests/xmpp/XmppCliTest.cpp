#include "servers/ProsodyServer.h"
#include "servers/SlixmppPeer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#ifndef XMPP_CLI
#error "XMPP_CLI must name the xmpp-cli program"
#endif

namespace {

// Runs the command line client with the input and the password (given through its environment), and
// returns its exit status; its output lands in outputPath.
int runCli(const testservers::ProsodyServer& server, const std::string& input, const std::string& password,
           const std::string& outputPath) {
    std::string command = "printf '%s' \"$INPUT\" | " + std::string(XMPP_CLI) +
                          " --jid alice@localhost --host 127.0.0.1 --port " +
                          std::to_string(server.starttlsPort()) + " --encryption tls_always --ca " +
                          server.caFile();
    return testsupport::runCommand(
        {"env", "INPUT=" + input, "XMPP_CLI_PASSWORD=" + password, "sh", "-c", command},
        std::chrono::seconds(30), outputPath);
}

// The client signs in, prints each event as a line, sends what its input asks for, and signs off on
// "quit"; a refused sign-in gives its own exit status. The password never appears in its output.
TEST(XmppCliTest, SignsInSendsAndReportsAsLines) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("bob", "bob-secret")) << server.failure();
    testservers::SlixmppPeer bob;
    ASSERT_TRUE(bob.start(server, "bob@localhost/b", "bob-secret")) << bob.failure();

    testsupport::TempDir dir;
    std::string output = dir.file("out");
    EXPECT_EQ(
        runCli(
            server,
            "message bob@localhost/b hello <there> & you\n"
            "raw <presence to='bob@localhost/b'><show>away</show><status>lunch</status></presence>\nquit\n",
            "alice-secret", output),
        0);
    std::string printed = testsupport::readFile(output);
    for (const char* line : {"onXmppOpenConnection\n", "onXmppConnect\n", "onXmppReady\n", "result 0\n"}) {
        EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
    }
    EXPECT_NE(printed.find("onXmppRoster <iq"), std::string::npos) << printed;
    EXPECT_TRUE(bob.waitFor("message alice@localhost/")) << bob.output();
    EXPECT_TRUE(bob.waitFor("chat hello <there> & you")) << bob.output();
    EXPECT_TRUE(bob.waitFor("presence alice@localhost/")) << bob.output();
    EXPECT_TRUE(bob.waitFor("away lunch")) << bob.output();

    std::string refused = dir.file("refused");
    EXPECT_EQ(runCli(server, "quit\n", "not-the-password", refused), 2);
    printed = testsupport::readFile(refused);
    EXPECT_NE(printed.find("onXmppAuthFailed\nresult -14001\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("not-the-password"), std::string::npos);
}

}  // namespace
