/*
 * Exercises the TCP socket over loopback, with and without zlib compression, and pins down its
 * return codes: Connect gives 2 on success and 0 on failure, while Read and Write give a byte
 * count or -1. Three tests play the far end with a lambda that runs on a one-client server thread,
 * and the large echo uses a Python child process. Reading and writing need a successful Connect
 * first, and the compressed calls also need ZLibInit.
 */
#include "support/TestSupport.h"

#include "net/TCPSocket.h"
#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

/// A TCP listener on 127.0.0.1 that accepts one client, does what the test says with it and closes it.
class OneShotServer {
public:
    // The port is left at 0 so that the kernel picks a free one, which getsockname then reads
    // back. Listening begins before the thread starts, so a client may connect as soon as the
    // constructor returns, even if accept has not been reached yet.
    explicit OneShotServer(std::function<void(int)> handle) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(fd_, 1);
        thread_ = std::thread([this, handle] {
            int client = accept(fd_, nullptr, nullptr);
            if (client >= 0) {
                handle(client);
                close(client);
            }
            // Set only after the client descriptor is closed, so waitClosed() returning true means
            // the close has been carried out. It is also set when accept fails.
            closed_.set_value();
        });
    }
    ~OneShotServer() {
        // Shutting the listener down wakes an accept still waiting on Linux, so the join does not
        // hang when no client ever came. The descriptor is closed only after the join, because the
        // thread uses it until then.
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    std::string port() const { return std::to_string(port_); }
    /// Whether the server has closed its end of the connection within the time.
    bool waitClosed(std::chrono::seconds timeout) {
        return closedFuture_.wait_for(timeout) == std::future_status::ready;
    }

private:
    // Must stay above closedFuture_, whose initialiser calls get_future() on it.
    std::promise<void> closed_;
    std::future<void> closedFuture_ = closed_.get_future();
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(TCPSocket, RefusedPortFailsFast) {
    ZConnection connection(false);
    TCPSocket socket(&connection, "127.0.0.1", std::to_string(testsupport::freeTcpPort()).c_str(), false);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.Connect(), 0);
    EXPECT_LT(secondsSince(start), 1.0);
    // A refused connection ends in kFailed, whereas a host that gives no usable address, as in the
    // next test, leaves the socket in kReady.
    EXPECT_EQ(socket.GetState(), TCPSocket::kFailed);
    ZString buffer(16);
    EXPECT_EQ(socket.Read(&buffer), -1);
    EXPECT_EQ(socket.Write(&buffer), -1);
}

TEST(TCPSocket, UnresolvableOrUnspecifiedHostKeepsReadyState) {
    ZConnection connection(false);
    for (const char* host : {"", "0.0.0.0"}) {
        TCPSocket socket(&connection, host, "5222", false);
        EXPECT_EQ(socket.Connect(), 0) << host;
        EXPECT_EQ(socket.GetState(), TCPSocket::kReady) << host;
    }
}

TEST(TCPSocket, PlainExchangeTimeOutAndOrderlyCloseAsError) {
    // Echoes one message, then keeps the connection open for 300 ms before closing it, so the
    // client can see a time-out first and the close afterwards.
    OneShotServer server([](int client) {
        char buffer[16];
        ssize_t got = recv(client, buffer, sizeof buffer, 0);
        send(client, buffer, static_cast<size_t>(got), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    TCPSocket socket(nullptr, "127.0.0.1", server.port().c_str(), false);
    ASSERT_EQ(socket.Connect(), 2);
    EXPECT_EQ(socket.Connect(), 0);  // a second connect leaves the first connection alone
    EXPECT_EQ(socket.GetState(), TCPSocket::kConnected);
    ZString hello("hello");
    EXPECT_EQ(socket.Write(&hello), 5);
    ZString buffer(64);
    EXPECT_EQ(socket.Read(&buffer), 5);
    EXPECT_EQ(std::string(buffer.data, 5), "hello");
    // 50000 microseconds is 50 ms, well inside the server's 300 ms pause, so this read ends with 0
    // for a time-out. The next one waits up to 3 s and meets the close instead, which is reported
    // as -1.
    socket.SetReadTimeout(50000);
    EXPECT_EQ(socket.Read(&buffer), 0);
    socket.SetReadTimeout(3000000);
    EXPECT_EQ(socket.Read(&buffer), -1);  // the server closed its end
    EXPECT_EQ(socket.Read(nullptr), -1);
}

TEST(TCPSocket, WriteAfterPeerClosedIsAnErrorNotASignal) {
    // The reset waits for the client's first byte: one landing while the client still checks its connect
    // would fail the connect instead.
    OneShotServer server([](int client) {
        char ready;
        recv(client, &ready, 1, 0);
        // Lingering with a time of zero makes close() send a reset instead of an orderly end.
        linger hard{1, 0};
        setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    });
    TCPSocket socket(nullptr, "127.0.0.1", server.port().c_str(), false);
    ASSERT_EQ(socket.Connect(), 2);
    ZString ready("r");
    ASSERT_EQ(socket.Write(&ready), 1);
    ASSERT_TRUE(server.waitClosed(std::chrono::seconds(30)));
    ZString chunk(std::string(65536, 'x').c_str());
    int result = 0;
    // An early write may still be accepted before the reset is noticed, so the loop goes on until
    // one fails, at most 50 times. A SIGPIPE would by default end the whole test program, so
    // reaching the check below is part of the test.
    for (int i = 0; i < 50 && result >= 0; ++i) {
        result = socket.Write(&chunk);
    }
    EXPECT_EQ(result, -1);
}

TEST(TCPSocket, ZlibStreamsNeedInitAndFirstReadTouchesNothing) {
    OneShotServer server([](int client) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        send(client, "x", 1, 0);  // not compressed: would break the inflater if it were read
    });
    TCPSocket socket(nullptr, "127.0.0.1", server.port().c_str(), false);
    ASSERT_EQ(socket.Connect(), 2);
    ZString buffer(64);
    EXPECT_EQ(socket.ZLibWrite(&buffer), -883);
    EXPECT_EQ(socket.ZLibRead(&buffer), -883);
    ASSERT_EQ(socket.ZLibInit(), 0);
    EXPECT_EQ(socket.ZLibInit(), 0);
    EXPECT_EQ(socket.ZLibWrite(nullptr), -883);
    EXPECT_EQ(socket.ZLibRead(nullptr), -883);
    auto start = std::chrono::steady_clock::now();
    // The first compressed read returns 0 at once, before the server sends its byte at about 200
    // ms. Callers must therefore take 0 as nothing yet and read again.
    EXPECT_EQ(socket.ZLibRead(&buffer), 0);
    EXPECT_LT(secondsSince(start), 0.1);
}

TEST(TCPSocket, ZlibEchoCarriesOneMegabyteUnchanged) {
    testsupport::TempDir dir;
    testsupport::TestProcess echo;
    ASSERT_TRUE(echo.start({"python3", ZLIB_ECHO, "0"}, dir.file("echo.log"))) << echo.failure();
    const int port = testsupport::waitForListeningPort(echo, std::chrono::seconds(10));
    ASSERT_NE(port, 0) << echo.log();

    TCPSocket socket(nullptr, "127.0.0.1", std::to_string(port).c_str(), false);
    ASSERT_EQ(socket.Connect(), 2);
    ASSERT_EQ(socket.ZLibInit(), 0);
    std::string sent;
    // Each pass adds at least 64 characters, so i ends at 16384 or less and i * 7919 stays far
    // within an int.
    for (int i = 0; sent.size() < 1024 * 1024; ++i) {
        sent += "<message to='peer@quorvalen.test' id='" + std::to_string(i * 7919 % 100003) + "'><body>";
        sent +=
            std::string(static_cast<size_t>(i % 97), static_cast<char>('a' + i % 26)) + "</body></message>";
    }
    sent.resize(1024 * 1024);

    std::string received;
    // Reading has to go on while the main thread writes: with nobody taking the echo, the buffers
    // in both directions could fill up and block the writer for good.
    std::thread reader([&] {
        ZString buffer(4096);
        socket.SetReadTimeout(1000000);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (received.size() < sent.size() && std::chrono::steady_clock::now() < deadline) {
            int got = socket.ZLibRead(&buffer);
            if (got < 0) {
                break;
            }
            // A result of 0 appends nothing and the loop tries again until the deadline.
            received.append(buffer.data, static_cast<size_t>(got));
        }
    });
    // One megabyte is 104 pieces of 10000 bytes and a last one of 8576.
    for (size_t at = 0; at < sent.size(); at += 10000) {
        std::string piece = sent.substr(at, 10000);
        ZString chunk(piece.data(), static_cast<int>(piece.size()));
        int written = socket.ZLibWrite(&chunk);
        EXPECT_EQ(written, chunk.length);
        if (written != chunk.length) {
            // Ends the reader's wait, so that the join below does not last until the deadline.
            socket.Abort();
            break;
        }
    }
    reader.join();
    EXPECT_EQ(received.size(), sent.size());
    // Compared as a bool so that a mismatch does not print both megabyte strings.
    EXPECT_TRUE(received == sent);
}
