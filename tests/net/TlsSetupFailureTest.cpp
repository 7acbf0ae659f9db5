// The TLS set-up calls that arm verification can fail; when one does, the connection attempt must end
// rather than go on less verified than asked. OpenSSL fails them only when memory runs out, so this
// program puts its own versions in front of the library's, each able to report a failure once armed.

#include "support/TestCa.h"
#include "support/TestSupport.h"

#include "net/TCPSocket.h"
#include "net/ZConnection.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::atomic<bool> failSetHost{false};
std::atomic<bool> failDefaultPaths{false};

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// A failing host check leaves no expected name behind, so only the chain would be checked.
extern "C" int SSL_set1_host(SSL* ssl, const char* hostname) {
    if (failSetHost) {
        return 0;
    }
    return next<int (*)(SSL*, const char*)>("SSL_set1_host")(ssl, hostname);
}

// The trusted store may be loaded in part when this reports a failure.
extern "C" int SSL_CTX_set_default_verify_paths(SSL_CTX* context) {
    int result = next<int (*)(SSL_CTX*)>("SSL_CTX_set_default_verify_paths")(context);
    return failDefaultPaths ? 0 : result;
}

namespace {

const char* const kDomain = "xmpp.quorvalen.test";

/// A test CA trusted by this process and two `openssl s_server` echo servers: one with a certificate for
/// kDomain, one with a certificate from the same CA for another host.
class TlsPeers : public ::testing::Environment {
public:
    void SetUp() override {
        dir = std::make_unique<testsupport::TempDir>();
        ca = std::make_unique<testsupport::TestCa>(dir->path());
        ASSERT_TRUE(ca->ok());
        auto good = ca->issue("good", {kDomain});
        auto other = ca->issue("other", {"other.quorvalen.test"});
        ASSERT_FALSE(good.certPath.empty());
        ASSERT_FALSE(other.certPath.empty());
        setenv("SSL_CERT_FILE", ca->caCertPath().c_str(), 1);
        setenv("SSL_CERT_DIR", dir->path().c_str(), 1);
        goodPort = start(goodServer, "good", {"-cert", good.certPath, "-key", good.keyPath});
        otherPort = start(otherServer, "other", {"-cert", other.certPath, "-key", other.keyPath});
    }
    void TearDown() override {
        goodServer.stop();
        otherServer.stop();
    }

    std::string start(testsupport::TestProcess& server, const std::string& name,
                      const std::vector<std::string>& extra) {
        int port = testsupport::startReversingTlsServer(server, dir->file(name + ".log"), extra);
        EXPECT_NE(port, 0) << server.log();
        return std::to_string(port);
    }

    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<testsupport::TestCa> ca;
    testsupport::TestProcess goodServer;
    testsupport::TestProcess otherServer;
    std::string goodPort;
    std::string otherPort;
};

TlsPeers* peers = static_cast<TlsPeers*>(::testing::AddGlobalTestEnvironment(new TlsPeers));

/// Disarms every failure when a test ends, whatever it asserted.
class TlsSetupFailure : public ::testing::Test {
protected:
    void TearDown() override {
        failSetHost = false;
        failDefaultPaths = false;
    }
};

/// Connects with TLS expecting kDomain; the socket is gone before the next one connects, as the servers
/// take one client at a time.
int connectTo(const std::string& port) {
    ZConnection connection(false);
    TCPSocket socket(&connection, "127.0.0.1", port.c_str(), true);
    socket.SetExpectedHostName(kDomain);
    return socket.Connect();
}

}  // namespace

TEST_F(TlsSetupFailure, EachFailingSetUpCallEndsTheAttempt) {
    struct Case {
        const char* name;
        std::atomic<bool>* failure;
        std::string port;
    };
    const std::vector<Case> cases = {
        // Without the host check the other host's certificate would pass on its chain alone.
        {"host name not set", &failSetHost, peers->otherPort},
        {"trusted store reported incomplete", &failDefaultPaths, peers->goodPort},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connectTo(peers->goodPort), 2) << c.name << ": the server is usable";
        *c.failure = true;
        EXPECT_EQ(connectTo(c.port), 0) << c.name;
        *c.failure = false;
    }
    // And without any failure the other host's certificate is refused as ever.
    EXPECT_EQ(connectTo(peers->otherPort), 0);
}
