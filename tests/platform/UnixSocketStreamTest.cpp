// The program's two private sockets on the event loop: lines that arrive in pieces or many at once, output
// larger than the socket takes at once, the ends of a connection, and connections handed over by the
// listener.
#include "support/QtWait.h"
#include "support/TestSupport.h"

#include "platform/PrivateSocket.h"
#include "platform/UnixSocketListener.h"
#include "platform/UnixSocketStream.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quorvalen;
using testsupport::waitFor;

namespace {

/// A connected pair: `stream` on the event loop, `peer` a plain blocking descriptor for the test's side.
struct Pair {
    Pair() {
        int fds[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        stream = new UnixSocketStream(fds[0]);
        peer = fds[1];
        stream->setHandlers([this] { ++readable; }, [this] { ++closed; });
    }
    ~Pair() {
        delete stream;
        if (peer >= 0) {
            close(peer);
        }
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    UnixSocketStream* stream = nullptr;
    int peer = -1;
    int readable = 0;
    int closed = 0;
};

/// Everything the peer reads until the stream's end closes the connection.
std::string readToEnd(int fd) {
    std::string all;
    char chunk[65536];
    ssize_t count = 0;
    while ((count = ::read(fd, chunk, sizeof chunk)) > 0) {
        all.append(chunk, static_cast<std::size_t>(count));
    }
    return all;
}

TEST(UnixSocketStreamTest, LinesAreReadWholeWhetherTheyArriveInPiecesOrTogether) {
    Pair pair;
    pair.send("sho");
    ASSERT_TRUE(waitFor([&] { return pair.readable == 1; }));
    EXPECT_FALSE(pair.stream->canReadLine());
    EXPECT_EQ(pair.stream->bytesAvailable(), 3);

    pair.send("w\nexit\npart");
    ASSERT_TRUE(waitFor([&] { return pair.stream->bytesAvailable() == 14; }));
    EXPECT_EQ(pair.stream->readLine(64), "show\n");
    EXPECT_EQ(pair.stream->readLine(64), "exit\n");
    EXPECT_FALSE(pair.stream->canReadLine());
    // A line longer than the reader allows comes out cut at the limit, without its end.
    pair.send("-of-a-long-line\n");
    ASSERT_TRUE(waitFor([&] { return pair.stream->canReadLine(); }));
    EXPECT_EQ(pair.stream->readLine(8), "part-of-");
    EXPECT_EQ(pair.stream->readLine(64), "a-long-line\n");
    EXPECT_EQ(pair.closed, 0);
}

TEST(UnixSocketStreamTest, OutputLargerThanTheSocketTakesIsSentWholeBeforeTheStreamCloses) {
    Pair pair;
    std::string large(4 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>('a' + i % 23);
    }
    ASSERT_TRUE(pair.stream->write(QByteArray::fromStdString(large)));
    ASSERT_TRUE(pair.stream->write("\nlast\n"));
    pair.stream->closeAfterWriting();
    EXPECT_TRUE(pair.stream->isOpen());  // the socket took only part of it so far
    EXPECT_FALSE(pair.stream->write("refused once closing\n"));

    // The peer reads on a thread of its own while the stream's loop sends the rest.
    std::string received;
    std::thread reader([&] { received = readToEnd(pair.peer); });
    ASSERT_TRUE(waitFor([&] { return !pair.stream->isOpen(); }, std::chrono::seconds(60)));
    reader.join();
    EXPECT_EQ(received.size(), large.size() + 6);
    EXPECT_TRUE(received == large + "\nlast\n");
    EXPECT_EQ(pair.closed, 1);
}

TEST(UnixSocketStreamTest, ThePeerClosingDeliversTheLastBytesThenEndsTheStreamOnce) {
    Pair pair;
    pair.send("bye\n");
    close(pair.peer);
    pair.peer = -1;
    ASSERT_TRUE(waitFor([&] { return pair.closed == 1; }));
    EXPECT_EQ(pair.readable, 1);
    EXPECT_EQ(pair.stream->readLine(64), "bye\n");
    EXPECT_FALSE(pair.stream->isOpen());
    EXPECT_FALSE(pair.stream->write("too late\n"));
    EXPECT_EQ(pair.closed, 1);
}

TEST(UnixSocketStreamTest, AbortClosesAtOnceWithoutReportingAnEnd) {
    Pair pair;
    pair.stream->abort();
    EXPECT_FALSE(pair.stream->isOpen());
    EXPECT_EQ(readToEnd(pair.peer), "");  // the peer sees the connection closed
    EXPECT_EQ(pair.closed, 0);

    UnixSocketStream never(-1);
    EXPECT_FALSE(never.isOpen());
    EXPECT_FALSE(never.write("x"));
}

TEST(UnixSocketStreamTest, AHandlerMayDeleteTheStream) {
    Pair pair;
    pair.stream->setHandlers(
        [&pair] {
            delete pair.stream;
            pair.stream = nullptr;
        },
        [&pair] { ++pair.closed; });
    pair.send("x");
    close(pair.peer);  // the end comes in the same wake-up as the bytes
    pair.peer = -1;
    ASSERT_TRUE(waitFor([&] { return pair.stream == nullptr; }));
    EXPECT_EQ(pair.closed, 0);
}

TEST(UnixSocketListenerTest, HandsOverEachConnectionUntilClosed) {
    testsupport::TempDir dir;
    const std::string path = dir.file("listen.socket");
    std::vector<int> accepted;
    UnixSocketListener listener(listenOnPrivateSocket(path), [&](int fd) { accepted.push_back(fd); });
    ASSERT_TRUE(listener.isListening());

    const int first = connectToSocket(path);
    const int second = connectToSocket(path);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(waitFor([&] { return accepted.size() == 2; }));
    for (const int fd : accepted) {
        EXPECT_TRUE(peerIsThisUser(fd));
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);  // a started helper inherits none of them
        close(fd);
    }

    listener.close();
    EXPECT_FALSE(listener.isListening());
    EXPECT_LT(connectToSocket(path), 0);
    close(first);
    close(second);

    UnixSocketListener none(-1, [](int fd) { close(fd); });
    EXPECT_FALSE(none.isListening());
}

}  // namespace
