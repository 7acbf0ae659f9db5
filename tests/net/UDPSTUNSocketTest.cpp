/*
 * Runs the STUN and plain UDP sockets against loopback peers and checks what they return, what
 * they remember and what reaches the wire. A test describes an answer as an AnswerShape, answer()
 * turns it into bytes carrying the request's transaction id, and a UdpTestPeer sends them from its
 * own thread while the socket under test blocks in STUNBind or ConnectTURN. The stored addresses
 * and the peer's list of requests then show which answer was taken and how often the request went
 * out. Later tests cover address checks, read timeouts, the address a reply leaves from and sole
 * ownership of a port.
 */
#include "support/UdpTestPeer.h"

#include "net/AbortSignal.h"
#include "net/InetAddress.h"
#include "net/STUNMessage.h"
#include "net/Scrambler.h"
#include "net/UDPSTUNSocket.h"
#include "net/UDPSocket.h"
#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Reply = UdpTestPeer::Reply;

// Works on a copy, because UnscrambleDatagram changes the bytes in place while the recorded
// request has to keep its wire form for the checks on its first byte.
STUNMessage requestOf(const std::string& bytes) {
    STUNMessage request(ZString(bytes.data(), static_cast<int>(bytes.size())));
    UnscrambleDatagram(request.data, request.length);
    return request;
}

/// The port a socket took, or 0 when it has none.
int boundPortOf(UDPSTUNSocket& socket) {
    ZString local;
    ZString port;
    // GetLocalSocketAddress reports success with 0, and the port text is parsed only then.
    return socket.GetLocalSocketAddress(&local, &port) == 0 ? std::atoi(port.c_str()) : 0;
}

// Takes the port in host order and stores it in network order, as sockaddr_in requires. The ip
// must be a dotted quad, since inet_pton resolves no names.
sockaddr_in addressOf(const char* ip, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &address.sin_addr);
    return address;
}

// The defaults describe a good answer, so a test sets only what it wants to spoil. With them the
// datagram has 44 bytes: a 20-byte header, MAPPED-ADDRESS at offset 20 and CHANGED-ADDRESS at 32,
// each attribute taking 4 bytes of type and length plus 8 bytes of IPv4 address data.
struct AnswerShape {
    uint16_t type = STUNMessage::kBindingResponse;
    bool mapped = true;
    bool changed = true;
    bool scrambled = true;
    bool sameId = true;
    // Sends the answer through the peer's second socket, so its source port is not the one the
    // request went to.
    bool fromOtherPort = false;
    // Byte count the finished datagram is cut to; a negative value leaves it whole.
    int cutTo = -1;
    sockaddr_in mappedAddress = addressOf("198.51.100.9", 40000);
    // The length of the attribute at this offset is made to run past the end of the datagram.
    int overrunAttributeAt = -1;
    // Puts SOURCE-ADDRESS last: at offset 44 behind both addresses, or at 32 when changed is
    // false.
    bool trailingAttribute = false;
};

// The order of the steps matters: attributes are added first so their offsets are fixed, then one
// is damaged, then the whole datagram is scrambled, and only the finished bytes are cut.
Reply answer(const std::string& requestBytes, const AnswerShape& shape) {
    STUNMessage request = requestOf(requestBytes);
    STUNMessage reply(shape.type);
    // When the id is not copied, the reply keeps the one it was constructed with, which the test
    // for foreign answers relies on being different.
    if (shape.sameId) {
        reply.CopyTransactionId(request);
    }
    if (shape.mapped) {
        reply.AddAddressAttribute(STUNMessage::kMappedAddress, shape.mappedAddress);
    }
    if (shape.changed) {
        reply.AddAddressAttribute(STUNMessage::kChangedAddress, addressOf("198.51.100.1", 3479));
    }
    if (shape.trailingAttribute) {
        reply.AddAddressAttribute(STUNMessage::kSourceAddress, addressOf("198.51.100.2", 3478));
    }
    // An attribute begins with two bytes of type and two of length in network order, so bytes 2
    // and 3 now say 0x0040, or 64. For the attribute at 32 the value would run from 36 to 100 in a
    // 44-byte datagram. The length bytes are only at hand in this form before scrambling.
    if (shape.overrunAttributeAt >= 0) {
        reply.data[shape.overrunAttributeAt + 2] = 0x00;
        reply.data[shape.overrunAttributeAt + 3] = 0x40;
    }
    if (shape.scrambled) {
        ScrambleDatagram(reply.data, reply.length);
    }
    std::string bytes(reply.data, static_cast<size_t>(reply.length));
    // Cutting after the message is complete leaves its header stating the full length, as in a
    // datagram that lost its tail.
    if (shape.cutTo >= 0) {
        bytes.resize(static_cast<size_t>(shape.cutTo));
    }
    return Reply{bytes, shape.fromOtherPort};
}

std::string publicText(const UDPSTUNSocket& socket) {
    ZString address;
    ZString port;
    socket.GetPublicAddress(&address, &port);
    return std::string(address.c_str()) + ":" + port.c_str();
}

class StunBindTest : public ::testing::Test {
protected:
    // The peer must be serving before STUNBind starts, because that call blocks until it has an
    // answer or gives up. Use this once per test: serve assigns a std::thread, and assigning over
    // one that is still joinable ends the program. Tests that need a second exchange create
    // another peer.
    int bind(const std::vector<AnswerShape>& answers) {
        // The list is captured by value because the script runs on the peer's thread, which goes
        // on after this method has returned.
        server.serve([answers](const std::string& request, const sockaddr_in&) {
            std::vector<Reply> replies;
            for (const AnswerShape& shape : answers) {
                replies.push_back(answer(request, shape));
            }
            return replies;
        });
        return socket.STUNBind("127.0.0.1", std::to_string(server.port()).c_str());
    }

    // Members are destroyed in reverse order, so the socket goes before the connection it points
    // to. Keep the connection declared ahead of it.
    ZConnection connection{false};
    UdpTestPeer server;
    UDPSTUNSocket socket{&connection};
};

}  // namespace

TEST_F(StunBindTest, ScrambledAnswerGivesPublicAddress) {
    EXPECT_EQ(bind({AnswerShape{}}), 1);
    EXPECT_EQ(publicText(socket), "198.51.100.9:40000");
    ASSERT_EQ(server.requests().size(), 1u);
    STUNMessage request = requestOf(server.requests()[0]);
    // A plain STUN request starts with a zero byte, so 0x30 shows that the header did not go out
    // in plain form.
    EXPECT_EQ(static_cast<uint8_t>(server.requests()[0][0]), 0x30);
    EXPECT_EQ(request.GetType(), STUNMessage::kBindingRequest);
    // Twenty bytes are the bare STUN header: a binding request carries no attributes.
    EXPECT_EQ(request.length, 20);
}

TEST_F(StunBindTest, PlainAnswerIsAcceptedToo) {
    AnswerShape plain;
    plain.scrambled = false;
    EXPECT_EQ(bind({plain}), 1);
    EXPECT_EQ(publicText(socket), "198.51.100.9:40000");
}

// Each decoy carries its own address, so a failing comparison prints which of them was wrongly
// accepted.
TEST_F(StunBindTest, AnswersNotMeantForThisRequestArePassedOver) {
    // Each of these comes first and must be ignored; the good answer behind it wins.
    AnswerShape spoofed;
    spoofed.fromOtherPort = true;
    spoofed.mappedAddress = addressOf("203.0.113.66", 666);
    AnswerShape otherId;
    otherId.sameId = false;
    otherId.mappedAddress = addressOf("203.0.113.67", 667);
    AnswerShape allocateType;
    allocateType.type = STUNMessage::kAllocateResponse;
    allocateType.mappedAddress = addressOf("203.0.113.68", 668);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bind({spoofed, otherId, allocateType, AnswerShape{}}), 1);
    // The time limit and the single recorded request belong together: the good answer must be
    // found while still waiting on the first request, not after a resend.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(publicText(socket), "198.51.100.9:40000");
    EXPECT_EQ(server.requests().size(), 1u);
}

// The result and the stored address are separate: a missing CHANGED-ADDRESS makes the call return
// 0, yet the mapped address already read stays available.
TEST_F(StunBindTest, AnswerWithoutChangedAddressFailsButKeepsMapped) {
    AnswerShape noChanged;
    noChanged.changed = false;
    EXPECT_EQ(bind({noChanged}), 0);
    EXPECT_EQ(publicText(socket), "198.51.100.9:40000");
}

// Both halves return 0, since neither answer has a CHANGED-ADDRESS. Only the public address tells
// them apart: at 31 bytes nothing is read, at 32 the mapped address is.
TEST_F(StunBindTest, ThirtyOneBytesAreBogusThirtyTwoAreParsed) {
    AnswerShape cut;
    cut.changed = false;
    cut.cutTo = 31;
    EXPECT_EQ(bind({cut}), 0);
    EXPECT_EQ(publicText(socket), "0.0.0.0:0");

    // A new peer is needed because the fixture's server is already running its script; the socket
    // is the same one and can bind again.
    UdpTestPeer second;
    second.serve([](const std::string& request, const sockaddr_in&) {
        AnswerShape exact;
        exact.changed = false;  // 20 + 12 = 32 bytes
        return std::vector<Reply>{answer(request, exact)};
    });
    EXPECT_EQ(socket.STUNBind("127.0.0.1", std::to_string(second.port()).c_str()), 0);
    EXPECT_EQ(publicText(socket), "198.51.100.9:40000");
}

TEST_F(StunBindTest, MalformedAnswerAndErrorAnswerFail) {
    AnswerShape error;
    error.type = STUNMessage::kBindingErrorResponse;
    EXPECT_EQ(bind({error}), 0);

    // An attribute length that runs past the datagram: the walk stops and nothing is found. Built on the
    // plain form, where the length byte is easy to reach.
    socket.SetScrambling(false);
    UdpTestPeer third;
    third.serve([](const std::string& request, const sockaddr_in&) {
        AnswerShape plain;
        plain.scrambled = false;
        Reply reply = answer(request, plain);
        // Byte 23 is the low length byte of the attribute at offset 20. Setting it to 64 makes the
        // value run from 24 to 88, while the datagram ends at 44.
        reply.bytes[23] = 0x40;
        return std::vector<Reply>{reply};
    });
    EXPECT_EQ(socket.STUNBind("127.0.0.1", std::to_string(third.port()).c_str()), 0);
    EXPECT_EQ(publicText(socket), "0.0.0.0:0");
}

// A datagram from the server with the right id and type whose attributes do not tile it exactly is
// dropped, even when the attributes before the damage are sound; the good answer behind it is used.
TEST_F(StunBindTest, DamagedAnswerIsDroppedAndTheNextOneUsed) {
    struct Case {
        const char* name;
        bool changed;
        bool trailing;
        // With all three attributes the offsets are 20, 32 and 44, and the datagram ends at 56.
        int overrunAt;  // 20: MAPPED-ADDRESS, 32: CHANGED-ADDRESS, 44: the attribute behind them
    };
    const std::vector<Case> cases = {
        {"damage in the first attribute", true, false, 20},
        {"damage after a good MAPPED-ADDRESS", true, false, 32},
        {"damage after both addresses", true, true, 44},
    };
    for (const Case& c : cases) {
        AnswerShape damaged;
        damaged.changed = c.changed;
        damaged.trailingAttribute = c.trailing;
        damaged.overrunAttributeAt = c.overrunAt;
        // Differs from the address in the good answer, so taking anything from the damaged one
        // shows up in the comparison below.
        damaged.mappedAddress = addressOf("203.0.113.70", 670);
        // Each case gets its own peer and socket, so no address or running script carries over
        // from the case before.
        UdpTestPeer peer;
        peer.serve([damaged](const std::string& request, const sockaddr_in&) {
            return std::vector<Reply>{answer(request, damaged), answer(request, AnswerShape{})};
        });
        UDPSTUNSocket fresh(&connection);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fresh.STUNBind("127.0.0.1", std::to_string(peer.port()).c_str()), 1) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << c.name;
        EXPECT_EQ(publicText(fresh), "198.51.100.9:40000") << c.name;
    }
}

// A dropped answer counts as no answer, so the request goes out three times before the call gives
// up. The mapped address ahead of the damage must not be kept either.
TEST_F(StunBindTest, OnlyDamagedAnswersGiveNoAddress) {
    AnswerShape damaged;
    damaged.trailingAttribute = true;
    damaged.overrunAttributeAt = 44;
    EXPECT_EQ(bind({damaged}), 0);
    EXPECT_EQ(publicText(socket), "0.0.0.0:0");
    EXPECT_EQ(server.requests().size(), 3u);
}

// Here CHANGED-ADDRESS is left out, so the damaged trailing attribute sits at 32 rather than 44.
// The allocation must come from the second datagram, whose MAPPED-ADDRESS becomes the relay
// address.
TEST(ConnectTurn, DamagedAllocationIsDroppedAndTheNextOneUsed) {
    ZConnection connection(false);
    UdpTestPeer server;
    server.serve([](const std::string& request, const sockaddr_in&) {
        AnswerShape damaged;
        damaged.type = STUNMessage::kAllocateResponse;
        damaged.changed = false;
        damaged.trailingAttribute = true;
        damaged.overrunAttributeAt = 32;
        damaged.mappedAddress = addressOf("203.0.113.71", 671);
        // The copy keeps the allocate type and the missing CHANGED-ADDRESS, so the two answers
        // differ only in the trailing attribute, its damage and the address.
        AnswerShape good = damaged;
        good.trailingAttribute = false;
        good.overrunAttributeAt = -1;
        good.mappedAddress = addressOf("192.0.2.44", 50123);
        return std::vector<Reply>{answer(request, damaged), answer(request, good)};
    });
    UDPSTUNSocket socket(&connection);
    ASSERT_EQ(socket.ConnectTURN("127.0.0.1", std::to_string(server.port()).c_str()), 1);
    ZString address;
    ZString port;
    socket.GetRelayAddress(&address, &port);
    EXPECT_STREQ(address.c_str(), "192.0.2.44");
    EXPECT_STREQ(port.c_str(), "50123");
}

TEST_F(StunBindTest, LostRequestIsSentAgain) {
    // The counter lives inside the script and survives between calls, which is why the lambda is
    // mutable. The first request gets an empty list, meaning silence.
    server.serve([seen = 0](const std::string& request, const sockaddr_in&) mutable {
        if (++seen == 1) {
            return std::vector<Reply>{};
        }
        return std::vector<Reply>{answer(request, AnswerShape{})};
    });
    EXPECT_EQ(socket.STUNBind("127.0.0.1", std::to_string(server.port()).c_str()), 1);
    ASSERT_EQ(server.requests().size(), 2u);
    // The resend repeats the same bytes, transaction id included, so an answer to either copy
    // would match.
    EXPECT_EQ(server.requests()[0], server.requests()[1]);
}

// A session let go before or during the lookup of its server's name (the system's resolver can take
// seconds) asks nothing: the raised signal ends the lookup, and no request goes out.
TEST_F(StunBindTest, ARaisedAbortSignalEndsTheServersLookupBeforeAnyRequest) {
    server.serve([](const std::string& request, const sockaddr_in&) {
        AnswerShape allocated;
        allocated.type = STUNMessage::kAllocateResponse;
        allocated.changed = false;
        return std::vector<Reply>{answer(request, allocated)};
    });
    const std::string port = std::to_string(server.port());
    AbortSignal raised;
    raised.Raise();
    // The signal is raised before either call begins, and the server would answer an allocation,
    // so a 0 from ConnectTURN comes from the signal and not from silence.
    EXPECT_EQ(socket.STUNBind("127.0.0.1", port.c_str(), &raised), 0);
    EXPECT_EQ(socket.ConnectTURN("127.0.0.1", port.c_str(), &raised), 0);

    // Loopback keeps the order of one socket's datagrams: an answered allocation shows that whatever the
    // aborted calls sent would already have been seen.
    AbortSignal lowered;
    ASSERT_EQ(socket.ConnectTURN("127.0.0.1", port.c_str(), &lowered), 1);
    // The count is what matters here: a request leaked by the aborted ConnectTURN would have the
    // same type as the one expected below.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(requestOf(server.requests()[0]).GetType(), STUNMessage::kAllocateRequest);
}

// An empty host and port 0 both end in 0, the same result as a server that gives no usable answer.
TEST_F(StunBindTest, UnresolvableServerFailsAtOnce) {
    EXPECT_EQ(socket.STUNBind("", "3478"), 0);
    EXPECT_EQ(socket.STUNBind("127.0.0.1", "0"), 0);
}

// Two sockets allocate from one server so that their user names can be compared. Each name is
// "USER" followed by 12 upper-case hex digits, 16 characters in all.
TEST(ConnectTurn, AllocationSendsFreshCredentialsAndTakesTheRelayedAddress) {
    ZConnection connection(false);
    UdpTestPeer server;
    server.serve([](const std::string& request, const sockaddr_in&) {
        AnswerShape allocated;
        allocated.type = STUNMessage::kAllocateResponse;
        allocated.changed = false;
        allocated.mappedAddress = addressOf("192.0.2.44", 50123);
        return std::vector<Reply>{answer(request, allocated)};
    });
    std::string port = std::to_string(server.port());
    UDPSTUNSocket first(&connection);
    UDPSTUNSocket second(&connection);
    ASSERT_EQ(first.ConnectTURN("127.0.0.1", port.c_str()), 1);
    ASSERT_EQ(second.ConnectTURN("127.0.0.1", port.c_str()), 1);
    ZString address;
    ZString relayPort;
    first.GetRelayAddress(&address, &relayPort);
    EXPECT_STREQ(address.c_str(), "192.0.2.44");
    EXPECT_STREQ(relayPort.c_str(), "50123");

    std::vector<std::string> users;
    for (const std::string& bytes : server.requests()) {
        EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x30);
        STUNMessage request = requestOf(bytes);
        EXPECT_EQ(request.GetType(), STUNMessage::kAllocateRequest);
        EXPECT_TRUE(request.IsWellFormed());
        ZString user(64);
        ASSERT_EQ(request.GetUsername(&user), 1);
        ASSERT_EQ(user.length, 16);
        EXPECT_EQ(std::string(user.c_str()).substr(0, 4), "USER");
        EXPECT_EQ(std::string(user.c_str()).find_first_not_of("0123456789ABCDEF", 4), std::string::npos);
        // The password attribute follows the user name.
        EXPECT_EQ(std::string(request.data + 40, 8), std::string("\x00\x07\x00\x10PASS", 8));
        users.emplace_back(user.c_str());
    }
    ASSERT_EQ(users.size(), 2u);
    EXPECT_NE(users[0], users[1]);
}

// The answer has the right id and still carries a mapped address, so only its type can keep that
// address from becoming the relay address.
TEST(ConnectTurn, BindingAnswerIsNotAnAllocation) {
    ZConnection connection(false);
    UdpTestPeer server;
    server.serve([](const std::string& request, const sockaddr_in&) {
        AnswerShape error;
        error.type = STUNMessage::kBindingErrorResponse;
        return std::vector<Reply>{answer(request, error)};
    });
    UDPSTUNSocket socket(&connection);
    EXPECT_EQ(socket.ConnectTURN("127.0.0.1", std::to_string(server.port()).c_str()), 0);
    ZString address;
    ZString port;
    socket.GetRelayAddress(&address, &port);
    EXPECT_STREQ(address.c_str(), "0.0.0.0");
    EXPECT_STREQ(port.c_str(), "0");
}

// The two ways of getting no data differ: a timeout of 0 gives -1 at once, as a null buffer does,
// while a wait that runs out gives 0.
TEST(UDPSTUNSocket, IsBoundAtOnceAndReadsWithoutWaitFailFast) {
    UDPSTUNSocket socket(nullptr);
    ASSERT_TRUE(socket.IsReady());
    ZString address;
    ZString port;
    ASSERT_EQ(socket.GetLocalSocketAddress(&address, &port), 0);
    EXPECT_STREQ(address.c_str(), "0.0.0.0");
    EXPECT_GT(std::atoi(port.c_str()), 0);

    ZString buffer(256);
    socket.SetReadTimeout(0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.Read(&buffer), -1);
    EXPECT_EQ(socket.Read(nullptr), -1);
    socket.SetReadTimeout(50000);
    EXPECT_EQ(socket.Read(&buffer), 0);
    // All three reads share this limit, so the 50000 passed above cannot be counted in
    // milliseconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(UDPSTUNSocket, SendsOnlyToUnicastAddresses) {
    UDPSTUNSocket socket(nullptr);
    UdpTestPeer peer;
    ZString datagram("ping");
    struct Case {
        const char* address;
        const char* port;
        int parsed;
        int written;
    };
    // The cases keep pointers into this string, so it has to outlive them.
    const std::string peerPort = std::to_string(peer.port());
    const std::vector<Case> cases = {
        {"127.0.0.1", peerPort.c_str(), 0, 4},
        {"peer.example", peerPort.c_str(), -1, -1},
        {"255.255.255.255", "9", 0, -1},
        {"224.0.0.251", "5353", 0, -1},
        {"0.0.0.0", "9", 0, -1},
        {"127.1", peerPort.c_str(), -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(socket.SetRemoteAddress(c.address, c.port), c.parsed) << c.address;
        EXPECT_EQ(socket.Write(&datagram, socket.RemoteAddress()), c.written) << c.address;
    }
    EXPECT_EQ(ntohl(socket.RemoteAddress().sin_addr.s_addr), INADDR_NONE);
    EXPECT_EQ(peer.receive(1000), "ping");
    EXPECT_EQ(socket.Write(nullptr, peer.address()), -1);
}

// A refused destination leaves the socket not ready but still holding a handle. Ports fail when
// they are 0, above 65535 or followed by other characters.
TEST(UDPSocket, RefusesDestinationsThatAreNotUnicast) {
    struct Case {
        const char* host;
        const char* port;
        bool ready;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", "514", true},  {"255.255.255.255", "514", false},
        {"239.1.2.3", "514", false}, {"0.0.0.0", "514", false},
        {"127.0.0.1", "0", false},   {"127.0.0.1", "70000", false},
        {"127.0.0.1", "51x", false}, {"", "514", false},
    };
    for (const Case& c : cases) {
        UDPSocket socket(c.host, nullptr, c.port);
        EXPECT_EQ(socket.IsReady(), c.ready) << c.host << ":" << c.port;
        EXPECT_TRUE(socket.HasHandle());
    }
}

TEST(UDPSocket, ReadsAnswerAndKeepsSender) {
    UdpTestPeer peer;
    peer.serve([](const std::string& request, const sockaddr_in&) {
        return std::vector<Reply>{Reply{"re:" + request}};
    });
    UDPSocket socket("127.0.0.1", nullptr, std::to_string(peer.port()).c_str());
    ASSERT_TRUE(socket.IsReady());
    ZString query("q");
    EXPECT_EQ(socket.Write(&query), 1);
    ZString buffer(64);
    // Four bytes are "re:" plus the one-byte query.
    EXPECT_EQ(socket.Read(&buffer), 4);
    EXPECT_STREQ(buffer.c_str(), "re:q");
    EXPECT_EQ(ntohs(socket.SourceAddress().sin_port), peer.port());
    // The peer answers once per request, so this second read finds nothing and returns 0 when its
    // wait ends.
    socket.SetReadTimeout(20000);
    EXPECT_EQ(socket.Read(&buffer), 0);
}

TEST(UDPSTUNSocketBind, BindsToTheGivenAddressOnly) {
    struct Case {
        const char* address;
        bool ready;
        const char* local;
    } cases[] = {{"0.0.0.0", true, "0.0.0.0"},
                 {"127.0.0.3", true, "127.0.0.3"},
                 {"192.0.2.1", false, ""},  // not an address of this machine
                 {"localhost", false, ""}};
    for (const Case& c : cases) {
        UDPSTUNSocket socket(nullptr, c.address);
        EXPECT_EQ(socket.IsReady(), c.ready) << c.address;
        ZString local;
        ZString port;
        socket.GetLocalSocketAddress(&local, &port);
        EXPECT_STREQ(local.c_str(), c.local) << c.address;
        EXPECT_EQ(std::atoi(port.c_str()) > 0, c.ready) << c.address;
    }
}

// A socket on every address is reachable at each of the machine's addresses; the answer to a datagram leaves
// from the address it was sent to, wherever the route to the sender would leave from (from 127.0.0.1 for
// every loopback peer). A socket on one address answers from it as well.
TEST(UDPSTUNSocketBind, AnAnswerLeavesFromTheAddressTheQuestionWentTo) {
    struct Case {
        const char* bind;
        const char* askedAt;
    } cases[] = {{"0.0.0.0", "127.0.0.2"}, {"0.0.0.0", "127.0.0.5"}, {"127.0.0.4", "127.0.0.4"}};
    UdpTestPeer peer("127.0.0.3");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bind) + " asked at " + c.askedAt);
        UDPSTUNSocket socket(nullptr, c.bind);
        ASSERT_TRUE(socket.IsReady());
        const int port = boundPortOf(socket);
        ASSERT_GT(port, 0);
        const sockaddr_in asked = addressOf(c.askedAt, port);
        peer.sendTo("question", asked);
        socket.SetReadTimeout(2000000);
        ZString buffer(64);
        ASSERT_EQ(socket.Read(&buffer), 8);
        char arrival[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &socket.ArrivalAddress(), arrival, sizeof arrival);
        EXPECT_STREQ(arrival, c.askedAt);

        ZString answer("answer");
        // SourceAddress belongs to the datagram just read, so Reply has to follow the Read above.
        ASSERT_EQ(socket.Reply(&answer, socket.SourceAddress()), 6);
        sockaddr_in from{};
        EXPECT_EQ(peer.receive(2000, &from), "answer");
        EXPECT_TRUE(inetaddress::SameEndpoint(from, asked))
            << "answered from " << inetaddress::Format(from) << ":" << inetaddress::PortOf(from);
    }
}

// A call's port is its own while the call lasts. The kernel hands a socket that shares ports (SO_REUSEADDR)
// a port another such socket holds, and of two sockets on one port the newer or the one on the more
// specific address takes every datagram sent there: a call whose port another program or another call
// took gets none of its peer's checks or sound. Another socket asking for the call's port, on the call's
// address or on an address a call on every address is reached at, is refused, and the peer's datagram
// reaches the call.
TEST(UDPSTUNSocketBind, NoOtherSocketTakesTheCallsPort) {
    struct Case {
        const char* bind;
        const char* other;
        const char* sentTo;
    } cases[] = {{"127.0.0.3", "127.0.0.3", "127.0.0.3"},
                 {"0.0.0.0", "127.0.0.2", "127.0.0.2"},
                 {"0.0.0.0", "0.0.0.0", "127.0.0.2"}};
    UdpTestPeer peer("127.0.0.4");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bind) + ", another socket on " + c.other);
        UDPSTUNSocket socket(nullptr, c.bind);
        ASSERT_TRUE(socket.IsReady());
        const int number = boundPortOf(socket);
        ASSERT_GT(number, 0);

        // The leading colons are needed because the local variable named socket hides the system
        // call.
        const int other = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(other, 0);
        const int one = 1;
        // Without this option the kernel would refuse the second bind whatever the first socket
        // had set. With it, a refusal shows that the call's own socket does not share its port.
        setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const sockaddr_in taken = addressOf(c.other, number);
        EXPECT_NE(bind(other, reinterpret_cast<const sockaddr*>(&taken), sizeof taken), 0)
            << "another socket took port " << number;

        peer.sendTo("for the call", addressOf(c.sentTo, number));
        socket.SetReadTimeout(2000000);
        ZString buffer(64);
        // The other socket stays open until after this read, so had it taken the port, the 12
        // bytes of "for the call" could have gone to it instead.
        EXPECT_EQ(socket.Read(&buffer), 12);
        close(other);
    }
}
