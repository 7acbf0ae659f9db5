// Stopping a connection that is still looking its server up or connecting ends its thread at once, so the
// owner's delete does not wait for the resolver or the network. The system's resolver is played by this
// program's own getaddrinfo in front of the library's: one name stalls until the test lets it go, another
// resolves at once to a port whose connections never complete.

#include "RecordingListener.h"
#include "XmppTestSupport.h"
#include "support/UdpTestPeer.h"

#include "net/ZConnection.h"
#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kStalled = "stalled.quorvalen.test";
const char* const kBlackHole = "blackhole.quorvalen.test";

std::mutex resolverMutex;
std::condition_variable resolverChanged;
int stalledEntered = 0;
int stalledLeft = 0;
int blackHoleLookUps = 0;
bool released = false;

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr && std::strcmp(node, kBlackHole) == 0) {
        int result = real("127.0.0.1", service, hints, res);
        std::lock_guard<std::mutex> hold(resolverMutex);
        ++blackHoleLookUps;
        resolverChanged.notify_all();
        return result;
    }
    if (node == nullptr || std::strcmp(node, kStalled) != 0) {
        return real(node, service, hints, res);
    }
    // Like a resolver whose server does not answer; bounded so that a broken test still ends.
    std::unique_lock<std::mutex> hold(resolverMutex);
    ++stalledEntered;
    resolverChanged.notify_all();
    resolverChanged.wait_for(hold, std::chrono::seconds(20), [] { return released; });
    ++stalledLeft;
    resolverChanged.notify_all();
    return EAI_AGAIN;
}

namespace {

using quorvalen::FastXmpp;
using quorvalen::String;
using xmpptest::RecordingListener;

template <typename Condition>
bool waitUntil(Condition condition) {
    std::unique_lock<std::mutex> hold(resolverMutex);
    return resolverChanged.wait_for(hold, std::chrono::seconds(10), condition);
}

class FastXmppStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> hold(resolverMutex);
        stalledEntered = stalledLeft = blackHoleLookUps = 0;
        released = false;
    }
    // Lets every stalled look-up go and waits for its helper to leave, so nothing outlives the test.
    void TearDown() override {
        {
            std::lock_guard<std::mutex> hold(resolverMutex);
            released = true;
            resolverChanged.notify_all();
        }
        EXPECT_TRUE(waitUntil([] { return stalledLeft == stalledEntered; }));
    }

    void start(const String& host, const String& port) {
        quorvalen::XmppConnectionSettings settings = xmpptest::aliceAt(5222, &network_);
        settings.host = host;
        settings.port = port;
        engine_ = std::make_unique<FastXmpp>(&listener_, String(u"no_encryption"), false, settings);
        engine_->resume();
    }
    /// How long the owner's delete takes: stop, then the join of the thread.
    std::chrono::milliseconds deleteEngine() {
        auto before = std::chrono::steady_clock::now();
        engine_.reset();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     before);
    }

    ZConnection network_{false};
    RecordingListener listener_;
    std::unique_ptr<FastXmpp> engine_;
};

TEST_F(FastXmppStopTest, StopEndsAHostLookupAtOnce) {
    start(String(kStalled), u"5222");
    ASSERT_TRUE(waitUntil([] { return stalledEntered == 1; }));
    EXPECT_LT(deleteEngine(), std::chrono::milliseconds(1000));
    EXPECT_TRUE(listener_.lines().empty()) << listener_.text();
}

TEST_F(FastXmppStopTest, StopEndsAServerLookupAtOnce) {
    // A DNS server that takes every query and never answers: the look-up would last three times 3 s.
    UdpTestPeer dns;
    std::mutex mutex;
    std::condition_variable asked;
    bool queried = false;
    dns.serve([&](const std::string&, const sockaddr_in&) {
        std::lock_guard<std::mutex> hold(mutex);
        queried = true;
        asked.notify_all();
        return std::vector<UdpTestPeer::Reply>{};
    });
    network_.SetDnsServer("127.0.0.1", std::to_string(dns.port()).c_str());
    start(String(), String());
    {
        std::unique_lock<std::mutex> hold(mutex);
        ASSERT_TRUE(asked.wait_for(hold, std::chrono::seconds(10), [&] { return queried; }));
    }
    EXPECT_LT(deleteEngine(), std::chrono::milliseconds(1000));
    EXPECT_TRUE(listener_.lines().empty()) << listener_.text();
}

TEST_F(FastXmppStopTest, StopEndsAConnectAtOnce) {
    // A listener whose queue is full: the kernel drops further connection requests, so a connect waits.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // One connection that is never accepted fills a queue of length 0.
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    pollfd entry{filler, POLLOUT, 0};
    ASSERT_EQ(poll(&entry, 1, 5000), 1) << "the listener's queue did not fill";
    start(String(kBlackHole), String::number(ntohs(address.sin_port)));
    ASSERT_TRUE(waitUntil([] { return blackHoleLookUps == 1; }));
    EXPECT_LT(deleteEngine(), std::chrono::milliseconds(1000));
    EXPECT_TRUE(listener_.lines().empty()) << listener_.text();
    close(filler);
    close(listener);
}

}  // namespace
