/*
 * Checks the TLS side of the TCP socket against real OpenSSL servers: verification by chain and
 * host name, upgrading a plain connection, accepting a certificate by its fingerprint, aborting a
 * read and giving up on a silent server. A global environment creates the CA, certificates and
 * servers before the first test and stops the servers after the last, and the tests find them
 * through one shared pointer. A server handles one client at a time, so a test must let go of its
 * socket before it connects to the same server again.
 */
#include "support/TestCa.h"
#include "support/TestSupport.h"

#include "net/TCPSocket.h"
#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const kDomain = "xmpp.quorvalen.test";

/// One test CA and two `openssl s_server` echo servers for the whole program: one that shows a CA-signed
/// certificate for kDomain only when the client names kDomain by SNI (otherwise one for another host),
/// and one with a self-signed certificate for kDomain.
class TlsPeers : public ::testing::Environment {
public:
    void SetUp() override {
        // The directory comes first because the CA and the server logs are placed in it.
        dir = std::make_unique<testsupport::TempDir>();
        ca = std::make_unique<testsupport::TestCa>(dir->path());
        ASSERT_TRUE(ca->ok());
        good = ca->issue("good", {kDomain});
        wrongHost = ca->issue("wrong-host", {"other.quorvalen.test"});
        self = ca->selfSigned("self-signed", {kDomain});
        ASSERT_FALSE(good.certPath.empty());
        ASSERT_FALSE(wrongHost.certPath.empty());
        ASSERT_FALSE(self.certPath.empty());
        // The system store of this process becomes the test CA alone.
        setenv("SSL_CERT_FILE", ca->caCertPath().c_str(), 1);
        setenv("SSL_CERT_DIR", dir->path().c_str(), 1);

        sniPort = start(sniServer, "sni",
                        {"-cert", wrongHost.certPath, "-key", wrongHost.keyPath, "-servername", kDomain,
                         "-cert2", good.certPath, "-key2", good.keyPath});
        selfPort = start(selfServer, "self", {"-cert", self.certPath, "-key", self.keyPath});
    }
    void TearDown() override {
        sniServer.stop();
        selfServer.stop();
    }

    std::string start(testsupport::TestProcess& server, const std::string& name,
                      std::vector<std::string> extra) {
        int port = testsupport::freeTcpPort();
        std::vector<std::string> argv = {
            "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-rev", "-quiet"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        // Non-fatal checks, because the function returns a value; a server that failed to start
        // shows up again when a test tries to connect.
        EXPECT_TRUE(server.start(argv, dir->file(name + ".log"))) << server.failure();
        EXPECT_TRUE(testsupport::waitForTcpPort("127.0.0.1", port, std::chrono::seconds(10))) << server.log();
        return std::to_string(port);
    }

    // Declared first and so destroyed last, after the CA and the process objects that use files in
    // it.
    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<testsupport::TestCa> ca;
    testsupport::TestCa::Issued good;
    testsupport::TestCa::Issued wrongHost;
    testsupport::TestCa::Issued self;
    testsupport::TestProcess sniServer;
    testsupport::TestProcess selfServer;
    std::string sniPort;
    std::string selfPort;
};

// Registered during static initialisation, before main runs. gtest takes ownership and deletes the
// object, so this pointer must not be deleted here. The ports and certificates are empty until
// SetUp has run, so they may be read inside tests but not in other static initialisers.
TlsPeers* peers = static_cast<TlsPeers*>(::testing::AddGlobalTestEnvironment(new TlsPeers));

// Sends one line and collects the answer up to its newline. Failures come back as text, such as
// "[read 0]" after a time-out, so the caller's comparison shows what went wrong.
std::string exchange(TCPSocket& socket, const std::string& line) {
    ZString out(line.c_str());
    if (socket.Write(&out) != out.length) {
        return "write failed";
    }
    socket.SetReadTimeout(3000000);
    std::string in;
    ZString buffer(256);
    // The line may arrive in several pieces, so one Read is not enough.
    while (in.find('\n') == std::string::npos) {
        int got = socket.Read(&buffer);
        if (got <= 0) {
            return in + "[read " + std::to_string(got) + "]";
        }
        in.append(buffer.data, static_cast<size_t>(got));
    }
    return in;
}

}  // namespace

TEST(TlsSocket, VerifiedServerConnectsAndEchoes) {
    ZConnection connection(false);
    TCPSocket socket(&connection, "127.0.0.1", peers->sniPort.c_str(), true);
    socket.SetExpectedHostName(kDomain);
    // Success here also proves that the expected name is sent by SNI: without it the server would
    // show the other host's certificate and the name check would fail.
    ASSERT_EQ(socket.Connect(), 2) << socket.GetVerifyError().c_str();
    EXPECT_TRUE(socket.IsTls());
    EXPECT_EQ(exchange(socket, "hello\n"), "olleh\n");
    EXPECT_STREQ(socket.GetPeerFingerprint().c_str(),
                 testsupport::TestCa::fingerprint(peers->good.certPath).c_str());
}

TEST(TlsSocket, StartTlsOnAConnectedPlainSocket) {
    TCPSocket socket(nullptr, "127.0.0.1", peers->sniPort.c_str(), false);
    ASSERT_EQ(socket.Connect(), 2);
    EXPECT_FALSE(socket.IsTls());
    // The server waits for the client to speak first in TLS, so the connection can stay plain
    // until this call. The refused second call must leave the session usable, as the exchange
    // after it shows.
    ASSERT_EQ(socket.StartSSL(kDomain), 1);
    EXPECT_EQ(socket.StartSSL(kDomain), 0);  // once only
    EXPECT_EQ(exchange(socket, "abc\n"), "cba\n");
}

TEST(TlsSocket, UntrustedCertificatesAreRefused) {
    struct Case {
        const char* name;
        std::string port;
        const char* expected;
    };
    // The first two cases do not name kDomain, so the server shows the certificate for
    // other.quorvalen.test, which matches neither expected name. The third has the right name but
    // no signature from the test CA, so its chain fails.
    const std::vector<Case> cases = {
        {"certificate for another host", peers->sniPort, "other-name.quorvalen.test"},
        {"address instead of the domain", peers->sniPort, "127.0.0.1"},
        {"self-signed", peers->selfPort, kDomain},
    };
    for (const Case& c : cases) {
        TCPSocket socket(nullptr, "127.0.0.1", c.port.c_str(), true);
        socket.SetExpectedHostName(c.expected);
        EXPECT_EQ(socket.Connect(), 0) << c.name;
        // A refused certificate leaves the state at kReady, unlike a refused TCP connection, which
        // ends in kFailed.
        EXPECT_EQ(socket.GetState(), TCPSocket::kReady) << c.name;
        EXPECT_FALSE(socket.IsTls()) << c.name;
        EXPECT_GT(socket.GetVerifyError().length, 0) << c.name;
        // The fingerprint remains readable after the refusal, so a caller can still show it. Its
        // 64 hex digits stand for 32 bytes.
        EXPECT_EQ(socket.GetPeerFingerprint().length, 64) << c.name;
    }
}

TEST(TlsSocket, FingerprintTheUserTrustedAcceptsExactlyThatCertificate) {
    std::string selfPrint = testsupport::TestCa::fingerprint(peers->self.certPath);
    std::string otherPrint = testsupport::TestCa::fingerprint(peers->good.certPath);
    ASSERT_EQ(selfPrint.size(), 64u);

    // The echo server serves one client at a time: each socket goes before the next one connects.
    auto trusted = std::make_unique<TCPSocket>(nullptr, "127.0.0.1", peers->selfPort.c_str(), true);
    trusted->SetExpectedHostName(kDomain);
    // Colons and upper case as certificate viewers show it.
    std::string shown;
    // Puts a colon between pairs of digits, so "ab12cd" turns into "ab:12:cd" and, after the next
    // loop, "AB:12:CD". The socket must treat this form the same as the bare digits.
    for (size_t i = 0; i < selfPrint.size(); i += 2) {
        shown += (i > 0 ? ":" : "") + selfPrint.substr(i, 2);
    }
    for (char& c : shown) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Has to come before Connect, which runs the handshake and judges the certificate.
    ASSERT_TRUE(trusted->SetTrustedFingerprint(shown.c_str()));
    ASSERT_EQ(trusted->Connect(), 2);
    EXPECT_EQ(exchange(*trusted, "pinned\n"), "dennip\n");
    trusted.reset();

    TCPSocket other(nullptr, "127.0.0.1", peers->selfPort.c_str(), true);
    other.SetExpectedHostName(kDomain);
    // This fingerprint belongs to a certificate the CA did sign, but the server shows another one,
    // so it must not help.
    ASSERT_TRUE(other.SetTrustedFingerprint(otherPrint.c_str()));
    EXPECT_EQ(other.Connect(), 0);

    TCPSocket malformed(nullptr, "127.0.0.1", peers->selfPort.c_str(), true);
    // 62 digits are too few, 66 too many, and "zz" is not hexadecimal. Each is refused when set
    // and leaves nothing trusted, so the self-signed certificate fails as usual in the Connect
    // below.
    EXPECT_FALSE(malformed.SetTrustedFingerprint(selfPrint.substr(0, 62).c_str()));
    EXPECT_FALSE(malformed.SetTrustedFingerprint((selfPrint + "00").c_str()));
    EXPECT_FALSE(malformed.SetTrustedFingerprint(("zz" + selfPrint.substr(2)).c_str()));
    malformed.SetExpectedHostName(kDomain);
    EXPECT_EQ(malformed.Connect(), 0);
}

TEST(TlsSocket, AbortEndsABlockedReadAtOnce) {
    TCPSocket socket(nullptr, "127.0.0.1", peers->sniPort.c_str(), true);
    socket.SetExpectedHostName(kDomain);
    ASSERT_EQ(socket.Connect(), 2);
    socket.SetReadTimeout(0);
    // Starts at 1 so that a reader that never stored its result would fail the check. The reader
    // thread writes this and the end time, and the main thread reads them only after the join, so
    // they need no lock.
    int result = 1;
    std::chrono::steady_clock::time_point ended;
    std::thread reader([&] {
        ZString buffer(256);
        result = socket.Read(&buffer);
        ended = std::chrono::steady_clock::now();
    });
    // Gives the reader time to get into Read, so that Abort meets a wait already under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto aborted = std::chrono::steady_clock::now();
    socket.Abort();
    reader.join();
    EXPECT_LT(result, 0);
    EXPECT_LT(std::chrono::duration<double>(ended - aborted).count(), 1.0);
    ZString again("x");
    EXPECT_EQ(socket.Write(&again), -1);
}

TEST(TlsSocket, HandshakeWithASilentServerTimesOut) {
    // A listener whose backlog takes the connection and that never speaks TLS.
    int port = 0;
    const int silent = testsupport::listenLoopback(port);
    ASSERT_GE(silent, 0);
    TCPSocket socket(nullptr, "127.0.0.1", std::to_string(port).c_str(), true);
    // Set before Connect, since a TLS socket performs its handshake inside that call.
    socket.SetHandshakeTimeout(300);
    auto start = std::chrono::steady_clock::now();
    // The kernel completes the TCP connection from the backlog without any accept, so what runs
    // out of time here is the handshake and not the connect.
    EXPECT_EQ(socket.Connect(), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    close(silent);
}
