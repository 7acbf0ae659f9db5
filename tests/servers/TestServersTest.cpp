#include "servers/EjabberdServer.h"
#include "servers/FakeXmppServer.h"
#include "servers/ProsodyServer.h"
#include "servers/SlixmppPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using testservers::SlixmppPeer;

bool portAnswers(int port) {
    return testsupport::waitForTcpPort("127.0.0.1", port, std::chrono::milliseconds(100));
}

// Two slixmpp clients sign in over each kind of port the server has and talk to each other; after
// stop no port answers any more.
void checkServer(testservers::XmppTestServer& server, bool hasPlainPort) {
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("bob", "bob-secret")) << server.failure();

    SlixmppPeer alice;
    SlixmppPeer bob;
    ASSERT_TRUE(alice.start(server, "alice@localhost/a", "alice-secret", SlixmppPeer::Mode::Starttls))
        << alice.failure() << server.log();
    ASSERT_TRUE(bob.start(server, "bob@localhost/b", "bob-secret", SlixmppPeer::Mode::DirectTls))
        << bob.failure();
    EXPECT_FALSE(alice.command("message bob@localhost/b hello\nthere"));
    ASSERT_TRUE(alice.command("message bob@localhost/b hello there"));
    EXPECT_TRUE(bob.waitFor("message alice@localhost/a chat hello there")) << bob.output();
    // Told to, a peer answers each chat message with a prefix and the message.
    ASSERT_TRUE(bob.command("echo bob got: "));
    ASSERT_TRUE(alice.command("message bob@localhost/b are you there?"));
    EXPECT_TRUE(alice.waitFor("message bob@localhost/b chat bob got: are you there?")) << alice.output();

    SlixmppPeer wrongPassword;
    EXPECT_FALSE(wrongPassword.start(server, "alice@localhost/c", "wrong", SlixmppPeer::Mode::Starttls,
                                     std::chrono::seconds(10)));
    EXPECT_TRUE(wrongPassword.waitFor("failed_auth")) << wrongPassword.output();

    if (hasPlainPort) {
        SlixmppPeer plain;
        EXPECT_TRUE(plain.start(server, "alice@localhost/p", "alice-secret", SlixmppPeer::Mode::Plain))
            << plain.failure();
    }
    alice.stop();
    bob.stop();

    std::vector<int> ports = {server.starttlsPort(), server.directTlsPort()};
    if (hasPlainPort) {
        ports.push_back(server.plainPort());
    }
    server.stop();
    for (int port : ports) {
        EXPECT_FALSE(portAnswers(port)) << port;
    }
}

TEST(TestServersTest, ProsodyServesBothTlsPorts) {
    testservers::ProsodyServer server;
    checkServer(server, false);
}

TEST(TestServersTest, EjabberdServesEveryPortAndLeavesNothingRunning) {
    testservers::EjabberdServer server;
    checkServer(server, true);
    std::string node = "qv" + std::to_string(server.starttlsPort()) + "@localhost";
    EXPECT_NE(testsupport::runCommand({"pgrep", "-f", node}, std::chrono::seconds(5)), 0)
        << "node still runs";
    EXPECT_NE(testsupport::runCommand({"pgrep", "-x", "epmd"}, std::chrono::seconds(5)), 0) << "epmd runs";

    // A second start of the same server, on other ports, as the retry after a port was taken does.
    ASSERT_TRUE(server.start()) << server.log();
    EXPECT_TRUE(server.addUser("carol", "carol-secret")) << server.log();
    SlixmppPeer carol;
    EXPECT_TRUE(carol.start(server, "carol@localhost/c", "carol-secret")) << carol.output() << server.log();
}

// The peer's room verbs on Prosody's rooms: the first to enter owns the room and may kick.
TEST(TestServersTest, PeersMeetTalkAndKickInAProsodyRoom) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ASSERT_TRUE(server.addUser("alice", "alice-secret")) << server.failure();
    ASSERT_TRUE(server.addUser("bob", "bob-secret")) << server.failure();
    SlixmppPeer alice;
    SlixmppPeer bob;
    ASSERT_TRUE(alice.start(server, "alice@localhost/a", "alice-secret")) << alice.failure();
    ASSERT_TRUE(bob.start(server, "bob@localhost/b", "bob-secret")) << bob.failure();
    const std::string room = "den@" + server.mucDomain();

    ASSERT_TRUE(alice.command("join " + room + "/Al"));
    ASSERT_TRUE(alice.waitFor("room_codes " + room + "/Al available")) << alice.output();
    ASSERT_TRUE(bob.command("join " + room + "/Bo"));
    ASSERT_TRUE(alice.waitFor("presence " + room + "/Bo available")) << alice.output();
    ASSERT_TRUE(bob.command("groupchat " + room + " hello room"));
    EXPECT_TRUE(alice.waitFor("message " + room + "/Bo groupchat hello room")) << alice.output();
    ASSERT_TRUE(alice.command("subject " + room + " plans for today"));
    EXPECT_TRUE(bob.waitFor("subject " + room + "/Al plans for today")) << bob.output() << alice.output();
    ASSERT_TRUE(bob.command("nick " + room + " Bob"));
    EXPECT_TRUE(alice.waitFor("room_codes " + room + "/Bo unavailable 303")) << alice.output();
    EXPECT_TRUE(alice.waitFor("presence " + room + "/Bob available")) << alice.output();
    ASSERT_TRUE(alice.command("kick " + room + " Bob rude"));
    EXPECT_TRUE(bob.waitFor("room_codes " + room + "/Bob unavailable 307 110")) << bob.output();
    ASSERT_TRUE(alice.command("leave " + room));
    EXPECT_TRUE(alice.waitFor("presence " + room + "/Al unavailable")) << alice.output();
}

// A port found free but taken by another program before the server bound it: the start goes on to ports
// found free again, and the server answers there.
TEST(TestServersTest, APortTakenBeforeTheServerBoundItIsLeftForOthers) {
    int held = 0;
    const int holder = testsupport::listenLoopback(held);
    ASSERT_GE(holder, 0);
    testservers::ProsodyServer prosody;
    testservers::EjabberdServer ejabberd;
    for (testservers::XmppTestServer* server :
         std::initializer_list<testservers::XmppTestServer*>{&prosody, &ejabberd}) {
        bool handedOut = false;
        server->setPortSource([&] {
            const bool first = !handedOut;
            handedOut = true;
            return first ? held : testsupport::freeTcpPort();
        });
        ASSERT_TRUE(server->start()) << server->failure();
        EXPECT_NE(server->starttlsPort(), held);
        EXPECT_TRUE(server->addUser("alice", "alice-secret")) << server->failure();
        SlixmppPeer alice;
        EXPECT_TRUE(alice.start(*server, "alice@localhost/a", "alice-secret")) << alice.failure();
        alice.stop();
        server->stop();
    }
    // The start given up left no node behind (ejabberd names its node after the first port).
    EXPECT_NE(testsupport::runCommand({"pgrep", "-f", "qv" + std::to_string(held) + "@localhost"},
                                      std::chrono::seconds(5)),
              0);
    close(holder);
}

std::string readUntilClosed(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// The fixture the engine's branch tests stand on: a script that runs reports success, one whose
// expectation is never met reports which step failed, and pieces arrive whole and in order.
TEST(TestServersTest, FakeServerPlaysItsScriptAndReportsTheStepThatFailed) {
    std::string big(100000, 'x');
    testservers::FakeXmppServer server;
    server.expect("<hello/>").send("<one/>").sendInPieces(big, 1000).expect("<bye/>").close();
    ASSERT_TRUE(server.start());
    int fd = testsupport::connectLoopback(server.port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "<hel", 4), 4);
    ASSERT_EQ(write(fd, "lo/><bye/>", 10), 10);
    EXPECT_EQ(readUntilClosed(fd), "<one/>" + big);
    close(fd);
    EXPECT_TRUE(server.waitFinished()) << server.failure();
    EXPECT_EQ(server.received(), "<hello/><bye/>");

    testservers::FakeXmppServer strict;
    strict.stepTimeout = std::chrono::milliseconds(300);
    strict.expect("<never/>").send("<unreached/>");
    ASSERT_TRUE(strict.start());
    fd = testsupport::connectLoopback(strict.port());
    ASSERT_EQ(write(fd, "<other/>", 8), 8);
    EXPECT_FALSE(strict.waitFinished());
    EXPECT_NE(strict.failure().find("step 1 (expect \"<never/>\")"), std::string::npos) << strict.failure();
    EXPECT_NE(strict.failure().find("<other/>"), std::string::npos) << strict.failure();
    close(fd);
}

}  // namespace
