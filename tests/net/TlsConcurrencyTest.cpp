/*
 * Connects one TLS socket to an `openssl s_server` child that sends each line back reversed, then
 * reads on one thread and writes 200 lines on another. The certificate variables are set before
 * Connect, so the client's OpenSSL trusts the test CA. While both threads run, the main thread
 * looks only at the atomic count, and it touches the received text only after the join.
 */
#include "support/TestCa.h"
#include "support/TestSupport.h"

#include "net/TCPSocket.h"
#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// The stream's reader waits in Read while other threads write: both must be able to use the one TLS
// session without racing on it, and the writer must not wait for the reader's wait to end.
TEST(TlsConcurrency, WritesWhileTheReaderWaits) {
    testsupport::TempDir dir;
    testsupport::TestCa ca(dir.path());
    ASSERT_TRUE(ca.ok());
    testsupport::TestCa::Issued cert = ca.issue("server", {"xmpp.quorvalen.test"});
    setenv("SSL_CERT_FILE", ca.caCertPath().c_str(), 1);
    setenv("SSL_CERT_DIR", dir.path().c_str(), 1);
    int port = testsupport::freeTcpPort();
    testsupport::TestProcess server;
    ASSERT_TRUE(server.start({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-rev",
                              "-quiet", "-cert", cert.certPath, "-key", cert.keyPath},
                             dir.file("server.log")))
        << server.failure();
    ASSERT_TRUE(testsupport::waitForTcpPort("127.0.0.1", port, std::chrono::seconds(10))) << server.log();

    ZConnection connection(false);
    TCPSocket socket(&connection, "127.0.0.1", std::to_string(port).c_str(), true);
    // The connection goes to an address, so the name to look for in the certificate has to be
    // given separately.
    socket.SetExpectedHostName("xmpp.quorvalen.test");
    ASSERT_EQ(socket.Connect(), 2);

    const int lines = 200;
    std::string received;
    std::atomic<size_t> receivedCount{0};
    std::thread reader([&] {
        // Zero means waiting without a limit, which puts the reader inside Read for as long as
        // nothing arrives.
        socket.SetReadTimeout(0);
        ZString buffer(512);
        // 200 lines of 6 bytes make 1200 bytes in all.
        while (received.size() < static_cast<size_t>(lines) * 6) {
            int got = socket.Read(&buffer);
            if (got <= 0) {
                break;
            }
            received.append(buffer.data, static_cast<size_t>(got));
            receivedCount = received.size();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the reader is waiting now
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; ++i) {
        ZString line("abcde\n");
        int written = socket.Write(&line);
        EXPECT_EQ(written, 6);
        if (written != 6) {
            break;
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline turns a lost echo into a failed comparison instead of a test that never ends.
    while (receivedCount < static_cast<size_t>(lines) * 6 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Frees the reader if it is still waiting in Read for bytes that did not come; without this
    // the join could block forever.
    socket.Abort();
    reader.join();
    std::string expected;
    for (int i = 0; i < lines; ++i) {
        expected += "edcba\n";
    }
    EXPECT_EQ(received, expected);
}
