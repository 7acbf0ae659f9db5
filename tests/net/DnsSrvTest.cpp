/*
 * Checks ZConnection::ResolvSRV against a loopback UDP server whose replies are built byte by
 * byte, so that forged, cut and late answers can be produced. A table case lists Shapes; respond()
 * turns a Shape and the received query into one datagram, which the handler given to serve()
 * returns for sending. SetDnsServer points the resolver at that server before each test's first
 * lookup. The tests then compare results, outputs, query counts or elapsed time.
 */
#include "support/UdpTestPeer.h"

#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Reply = UdpTestPeer::Reply;

const std::string kName = "_xmpp-client._tcp.quorvalen.test";

// DNS numbers are big-endian, so the high byte goes first: 5222 is 0x1466 and becomes 0x14 0x66.
std::string u16(int value) {
    return std::string{static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// Writes each label after its length and ends with a zero byte: "a.test" becomes 1 a 4 test 0.
// Labels must be 63 bytes or shorter, since DNS gives larger length bytes another meaning.
std::string wireName(const std::string& dotted) {
    std::string wire;
    size_t start = 0;
    while (start < dotted.size()) {
        size_t dot = dotted.find('.', start);
        size_t end = dot == std::string::npos ? dotted.size() : dot;
        wire += static_cast<char>(end - start) + dotted.substr(start, end - start);
        start = end + 1;
    }
    return wire + '\0';
}

// A compression pointer: the top two bits mark it and the rest give an offset, here 12, where the
// question's name starts after the header.
const std::string kPointerToQuestion("\xC0\x0C", 2);

// The defaults give an SRV record (type 33) of class IN (1), owned by the question's name. The
// data is already in wire form.
struct Record {
    std::string owner = kPointerToQuestion;
    int type = 33;
    int klass = 1;
    std::string data;
};

// The target is raw wire bytes, not a dotted name, so cases can pass a compressed or deliberately
// broken one.
std::string srvData(int priority, int weight, int port, const std::string& target) {
    return u16(priority) + u16(weight) + u16(port) + target;
}

Record srv(int priority, int weight, int port, const std::string& host) {
    return Record{kPointerToQuestion, 33, 1, srvData(priority, weight, port, wireName(host))};
}

// Unchanged, this describes a successful response with the query's id and question, sent whole. A
// negative cutTo means no cut.
struct Shape {
    std::vector<Record> answers;
    int rcode = 0;
    int flags = 0x8180;
    int idDelta = 0;
    bool fromOtherPort = false;
    std::string question;  // empty: echo the query's
    int cutTo = -1;
};

// The query must hold at least the 12-byte header: the id is read from its first two bytes, and
// the echoed question is all that follows the header.
Reply respond(const std::string& query, const Shape& shape) {
    // Without the casts, bytes from 0x80 up could be sign-extended and spoil the id.
    int id = ((static_cast<uint8_t>(query[0]) << 8) | static_cast<uint8_t>(query[1])) + shape.idDelta;
    std::string question = shape.question.empty() ? query.substr(12) : shape.question;
    std::string bytes = u16(id & 0xFFFF) + u16(shape.flags | shape.rcode) + u16(1) +
                        u16(static_cast<int>(shape.answers.size())) + u16(0) + u16(0) + question;
    for (const Record& record : shape.answers) {
        bytes += record.owner + u16(record.type) + u16(record.klass) + u16(0) + u16(300) +
                 u16(static_cast<int>(record.data.size())) + record.data;
    }
    // Cutting comes last, so counts and lengths still describe the whole message. For
    // x.quorvalen.test the record data starts at byte 62, so a cut to 70 leaves 8 of its announced
    // 24 bytes.
    if (shape.cutTo >= 0) {
        bytes.resize(static_cast<size_t>(shape.cutTo));
    }
    return Reply{bytes, shape.fromOtherPort};
}

// A null host or port means that output must keep its earlier value. The result -99 is not a
// return code but marks a case whose first reply must make the resolver ask again.
struct Case {
    const char* name;
    std::vector<Shape> replies;
    int result;
    const char* host;
    const char* port;
};

Shape answer(std::vector<Record> records) {
    Shape shape;
    shape.answers = std::move(records);
    return shape;
}

// Changes its own copy of the shape. The lambdas passed here cannot capture, because they convert
// to a plain function pointer.
Shape with(Shape shape, void (*change)(Shape&)) {
    change(shape);
    return shape;
}

}  // namespace

// Every case answers at once, so none of them may wait for the resolver's 3-second read time-out.
TEST(DnsSrv, AnswerTable) {
    const std::string questionEnd = std::to_string(12 + wireName(kName).size());
    // Besides 0, the expected codes are the server's rcode (3 for NXDOMAIN), -1 when no usable SRV
    // target is found, -3 for a cut question and -4 for a cut record. In the compressed-target
    // case the pointer is 12 + 13 + 5 = 30, which skips the header and the labels _xmpp-client and
    // _tcp.
    const std::vector<Case> cases = {
        {"compressed owner",
         {answer({srv(0, 5, 5222, "xmpp.quorvalen.test")})},
         0,
         "xmpp.quorvalen.test",
         "5222"},
        {"uncompressed owner",
         {answer({Record{wireName(kName), 33, 1, srvData(0, 0, 5223, wireName("a.quorvalen.test"))}})},
         0,
         "a.quorvalen.test",
         "5223"},
        {"CNAME first, then SRV",
         {answer({Record{kPointerToQuestion, 5, 1, wireName("alias.quorvalen.test")},
                  srv(0, 0, 443, "b.quorvalen.test")})},
         0,
         "b.quorvalen.test",
         "443"},
        {"lowest priority wins",
         {answer({srv(20, 100, 1, "late.quorvalen.test"), srv(10, 0, 65535, "first.quorvalen.test"),
                  srv(30, 100, 3, "last.quorvalen.test")})},
         0,
         "first.quorvalen.test",
         "65535"},
        {"target compressed into the question",
         // "xmpp" followed by a pointer to "quorvalen.test" inside the question (offset 12 + 13 + 5).
         {answer(
             {Record{kPointerToQuestion, 33, 1,
                     srvData(0, 0, 5222, std::string("\x04xmpp\xC0", 6) + static_cast<char>(12 + 13 + 5))}})},
         0,
         "xmpp.quorvalen.test",
         "5222"},
        {"wrong id ignored, right one taken",
         {with(answer({srv(0, 0, 1, "spoof.quorvalen.test")}), [](Shape& s) { s.idDelta = 1; }),
          answer({srv(0, 0, 5222, "real.quorvalen.test")})},
         0,
         "real.quorvalen.test",
         "5222"},
        {"other source ignored",
         {with(answer({srv(0, 0, 1, "spoof.quorvalen.test")}), [](Shape& s) { s.fromOtherPort = true; }),
          answer({srv(0, 0, 5222, "real.quorvalen.test")})},
         0,
         "real.quorvalen.test",
         "5222"},
        {"answer to another question ignored",
         {with(answer({srv(0, 0, 1, "spoof.quorvalen.test")}),
               [](Shape& s) { s.question = wireName("_xmpp-client._tcp.evil.test") + u16(33) + u16(1); }),
          answer({srv(0, 0, 5222, "real.quorvalen.test")})},
         0,
         "real.quorvalen.test",
         "5222"},
        {"truncation flag still parsed",
         {with(answer({srv(0, 0, 5222, "tc.quorvalen.test")}), [](Shape& s) { s.flags = 0x8380; })},
         0,
         "tc.quorvalen.test",
         "5222"},
        {"not a response: asked again",
         {with(answer({}), [](Shape& s) { s.flags = 0x0100; })},
         -99,
         nullptr,
         nullptr},
        {"NXDOMAIN", {with(answer({}), [](Shape& s) { s.rcode = 3; })}, 3, nullptr, nullptr},
        {"no answers", {answer({})}, -1, nullptr, nullptr},
        {"only a CNAME",
         {answer({Record{kPointerToQuestion, 5, 1, wireName("alias.quorvalen.test")}})},
         -1,
         nullptr,
         nullptr},
        {"dot target: no service",
         {answer({Record{kPointerToQuestion, 33, 1, srvData(0, 0, 5222, std::string(1, '\0'))}})},
         -1,
         nullptr,
         nullptr},
        {"pointer loop in target",
         {answer({Record{kPointerToQuestion, 33, 1,
                         srvData(0, 0, 5222, std::string("\xC0", 1) + static_cast<char>(0x3F))}})},
         -1,
         nullptr,
         nullptr},
        {"target runs past its data",
         {answer({Record{kPointerToQuestion, 33, 1, srvData(0, 0, 5222, std::string("\x20xmpp", 5))}})},
         -1,
         nullptr,
         nullptr},
        {"data length past the datagram",
         {with(answer({srv(0, 0, 5222, "x.quorvalen.test")}), [](Shape& s) { s.cutTo = 70; })},
         -4,
         nullptr,
         nullptr},
        {"answer header cut",
         {with(answer({srv(0, 0, 5222, "x.quorvalen.test")}), [](Shape& s) { s.cutTo = 54; })},
         -4,
         nullptr,
         nullptr},
        {"question cut", {with(answer({}), [](Shape& s) { s.cutTo = 30; })}, -3, nullptr, nullptr},
        {"targets with other than host-name characters are skipped",
         {answer({srv(0, 0, 1, "evil/x.quorvalen.test"), srv(1, 0, 2, "a b.quorvalen.test"),
                  srv(2, 0, 3, "x_y.quorvalen.test"), srv(3, 0, 4, std::string("nul\0.quorvalen.test", 19)),
                  srv(4, 0, 5, "\xC3\xA9t\xC3\xA9.quorvalen.test"), srv(5, 0, 6, "<b>.quorvalen.test"),
                  srv(9, 0, 5222, "Good-1.quorvalen.test")})},
         0,
         "Good-1.quorvalen.test",
         "5222"},
        {"only a bad target", {answer({srv(0, 0, 1, "x;rm.quorvalen.test")})}, -1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        UdpTestPeer server;
        int asked = 0;
        std::vector<Shape> replies = c.replies;
        server.serve([&asked, replies](const std::string& query, const sockaddr_in&) {
            std::vector<Reply> out;
            // All the replies of a case answer the first query in table order, so a forged one is
            // sent ahead of the real one. A repeated query gets a different host, which makes a
            // needless retry visible.
            if (++asked == 1) {
                for (const Shape& shape : replies) {
                    out.push_back(respond(query, shape));
                }
            } else {
                out.push_back(respond(query, answer({srv(0, 0, 9999, "second.quorvalen.test")})));
            }
            return out;
        });
        ZConnection connection(false);
        connection.SetDnsServer("127.0.0.1", std::to_string(server.port()).c_str());
        ZString host("unchanged");
        ZString port("unchanged");
        auto start = std::chrono::steady_clock::now();
        int result = connection.ResolvSRV(kName.c_str(), &host, &port);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 1.0) << c.name;
        if (c.result == -99) {
            // The attempt ended and the query went out again.
            EXPECT_EQ(result, 0) << c.name;
            EXPECT_STREQ(host.c_str(), "second.quorvalen.test") << c.name;
            EXPECT_EQ(server.requests().size(), 2u) << c.name;
            continue;
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(server.requests().size(), 1u) << c.name;
        EXPECT_STREQ(host.c_str(), c.host != nullptr ? c.host : "unchanged") << c.name;
        EXPECT_STREQ(port.c_str(), c.port != nullptr ? c.port : "unchanged") << c.name;
    }
}

TEST(DnsSrv, QueryIsWellFormedWithRandomIds) {
    UdpTestPeer server;
    server.serve([](const std::string& query, const sockaddr_in&) {
        return std::vector<Reply>{respond(query, answer({srv(0, 0, 5222, "x.quorvalen.test")}))};
    });
    ZConnection connection(false);
    connection.SetDnsServer("127.0.0.1", std::to_string(server.port()).c_str());
    ZString host;
    ZString port;
    ASSERT_EQ(connection.ResolvSRV(kName.c_str(), &host, &port), 0);
    ASSERT_EQ(connection.ResolvSRV((kName + ".").c_str(), &host, &port), 0);
    std::vector<std::string> queries = server.requests();
    ASSERT_EQ(queries.size(), 2u);
    // After the id come the flags with only recursion desired, one question, three zero counts,
    // the name, type and class. The trailing dot of the second lookup must not alter any of this.
    // The literal needs its explicit length because it holds a zero byte.
    const std::string expectedTail =
        std::string("\x01\x00", 2) + u16(1) + u16(0) + u16(0) + u16(0) + wireName(kName) + u16(33) + u16(1);
    EXPECT_EQ(queries[0].substr(2), expectedTail);
    EXPECT_EQ(queries[1].substr(2), expectedTail);
    EXPECT_NE(queries[0].substr(0, 2), queries[1].substr(0, 2));  // one chance in 65,536 to fail
}

TEST(DnsSrv, BadNamesAreRefusedWithoutAQuery) {
    UdpTestPeer server;
    ZConnection connection(false);
    connection.SetDnsServer("127.0.0.1", std::to_string(server.port()).c_str());
    // The first three names have an empty label or none, and the fourth has a label of 64 bytes
    // where DNS allows 63. The last has legal labels but encodes to 4 x 64 + 5 + 1 = 262 bytes,
    // above the limit of 255.
    const std::vector<std::string> names = {"", ".", "a..b", std::string(64, 'a') + ".test",
                                            std::string(63, 'a') + "." + std::string(63, 'b') + "." +
                                                std::string(63, 'c') + "." + std::string(63, 'd') + ".test"};
    for (const std::string& name : names) {
        ZString host;
        ZString port;
        EXPECT_EQ(connection.ResolvSRV(name.c_str(), &host, &port), -1) << name;
    }
    EXPECT_EQ(server.receive(100), "");
}

// Datagrams that are not the answer do not stretch an attempt: the query goes out again 3 s after it was
// sent, however long a stream of junk keeps coming.
TEST(DnsSrv, JunkDoesNotStretchTheWait) {
    UdpTestPeer server;
    std::mutex mutex;
    std::condition_variable asked;
    int queries = 0;
    sockaddr_in client{};
    std::string firstQuery;
    server.serve([&](const std::string& query, const sockaddr_in& from) {
        std::lock_guard<std::mutex> hold(mutex);
        // The first query is left unanswered and only recorded, under the mutex, so that the junk
        // thread knows the client's address and question.
        if (++queries == 1) {
            client = from;
            firstQuery = query;
            asked.notify_all();
            return std::vector<Reply>{};
        }
        return std::vector<Reply>{respond(query, answer({srv(0, 0, 5222, "late.quorvalen.test")}))};
    });
    std::atomic<bool> stop{false};
    std::thread junk([&] {
        std::unique_lock<std::mutex> hold(mutex);
        // The predicate is tested before waiting, so a query that arrived before this thread took
        // the lock is not missed.
        if (!asked.wait_for(hold, std::chrono::seconds(10), [&] { return queries > 0; })) {
            return;
        }
        // A wrong id from the right source: read and passed over, every 100 ms, for at most 15 s.
        const std::string bytes =
            respond(firstQuery, with(answer({}), [](Shape& s) { s.idDelta = 1; })).bytes;
        // The address is copied under the lock, which is then released; held through the loop, it
        // would block the handler on the second query.
        const sockaddr_in to = client;
        hold.unlock();
        for (int i = 0; i < 150 && !stop; ++i) {
            server.sendTo(bytes, to);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ZConnection connection(false);
    connection.SetDnsServer("127.0.0.1", std::to_string(server.port()).c_str());
    ZString host;
    ZString port;
    auto start = std::chrono::steady_clock::now();
    int result = connection.ResolvSRV(kName.c_str(), &host, &port);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The flag ends the junk early. The join must be reached on every path, since destroying a
    // joinable std::thread terminates the program, so no ASSERT may come between the thread's
    // start and here.
    stop = true;
    junk.join();
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(host.c_str(), "late.quorvalen.test");
    // One unanswered attempt of 3 s and a prompt second answer fit this range. If each junk
    // datagram restarted the wait, the 100 ms gaps would keep it from expiring while the stream
    // ran.
    EXPECT_GE(seconds, 2.9);
    EXPECT_LT(seconds, 6.0);
}

// Each attempt waits out its 3 s, so this takes about 9 s. Giving up returns the same -1 as an
// answer without a usable record.
TEST(DnsSrv, SilentServerCostsThreeTries) {
    UdpTestPeer server;
    server.serve([](const std::string&, const sockaddr_in&) { return std::vector<Reply>{}; });
    ZConnection connection(false);
    connection.SetDnsServer("127.0.0.1", std::to_string(server.port()).c_str());
    ZString host;
    ZString port;
    EXPECT_EQ(connection.ResolvSRV(kName.c_str(), &host, &port), -1);
    EXPECT_EQ(server.requests().size(), 3u);
}
