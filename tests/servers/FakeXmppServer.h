#pragma once

#include "support/TestCa.h"

#include <openssl/types.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testservers {

/// A scripted XMPP server for the branches real servers do not produce: it accepts one connection on
/// 127.0.0.1 and plays a byte-level script against it (wait for text, send bytes, send them in pieces,
/// upgrade to TLS through an OpenSSL server context, close). Every byte the client sends is recorded.
///
/// Build the script, then `start`; the script runs on a thread of its own. Every wait is bounded (an
/// expectation fails after `stepTimeout`). After the last step the connection stays open and is drained
/// until the client closes it or the object goes.
class FakeXmppServer {
public:
    /// tls: certificate and key for `startTls` steps; not needed by scripts without one.
    explicit FakeXmppServer(testsupport::TestCa::Issued tls = {});
    ~FakeXmppServer();
    FakeXmppServer(const FakeXmppServer&) = delete;
    FakeXmppServer& operator=(const FakeXmppServer&) = delete;

    /// Reads until the bytes received and not yet consumed contain the text; consumes through it.
    FakeXmppServer& expect(const std::string& text);
    FakeXmppServer& send(const std::string& bytes);
    /// One write per piece of at most pieceSize bytes, with a pause after each, so the client reads them
    /// apart.
    FakeXmppServer& sendInPieces(const std::string& bytes, std::size_t pieceSize,
                                 std::chrono::milliseconds gap = std::chrono::milliseconds(2));
    /// Runs the TLS handshake as server on the connection.
    FakeXmppServer& startTls();
    /// From here on both directions are zlib streams (inside TLS when that runs): what arrives is inflated
    /// before it is expected and recorded, what is sent is deflated with a sync flush per write.
    FakeXmppServer& startCompression();
    FakeXmppServer& pause(std::chrono::milliseconds time);
    /// Waits until the client closes the connection (or aborts it).
    FakeXmppServer& expectClose();
    /// Closes the connection.
    FakeXmppServer& close();
    /// Any other step (given the server, for `sendNow`); returns false to fail the script.
    FakeXmppServer& run(std::function<bool(FakeXmppServer&)> step);

    /// Listens on a free port of 127.0.0.1 and starts serving one connection.
    bool start();
    int port() const { return port_; }
    /// True once every step ran; false when one failed or the time-out passed first.
    bool waitFinished(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Empty, or the step that failed and why.
    std::string failure() const;
    /// Every byte the client sent so far (decrypted after TLS).
    std::string received() const;
    /// Waits until the bytes received contain the text.
    bool waitReceived(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// For `run` steps: writes now on the serving thread.
    bool sendNow(const std::string& bytes);

    std::chrono::milliseconds stepTimeout{5000};

private:
    struct Step {
        std::string name;
        std::function<bool()> action;
    };
    FakeXmppServer& add(std::string name, std::function<bool()> action);
    void serve();
    bool acceptOne();
    bool writeAll(const char* data, std::size_t length);
    bool writeRaw(const char* data, std::size_t length);
    /// Reads what arrives within the time; false on end of connection or error.
    bool readSome(std::chrono::milliseconds timeout);
    void record(const char* data, std::size_t length);
    void recordPlain(const char* data, std::size_t length);
    bool doExpect(const std::string& text);
    bool doStartTls();
    bool doExpectClose();
    void fail(const std::string& why);
    void closeConnection();

    testsupport::TestCa::Issued tls_;
    std::vector<Step> steps_;
    int listenFd_ = -1;
    int fd_ = -1;
    int port_ = 0;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    bool compressing_ = false;
    z_stream deflate_{};
    z_stream inflate_{};
    std::string unread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool finished_ = false;
    bool succeeded_ = false;
    std::string failure_;
    std::string received_;
    std::thread thread_;
};

/// Stanza texts that scripts keep repeating.
namespace fake {
/// The server's stream header, with an XML declaration in front as servers send it.
std::string streamHeader(const std::string& id = "fake-1");
std::string features(const std::string& inner);
std::string starttlsFeature();
std::string mechanismsFeature(const std::vector<std::string>& names);
/// Header and features with STARTTLS (when asked) and the mechanisms, as one text.
std::string greeting(bool starttls, const std::vector<std::string>& mechanisms,
                     const std::string& id = "fake-1");
}  // namespace fake

}  // namespace testservers
