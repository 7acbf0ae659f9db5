#pragma once

#include "base/InputStream.h"
#include "base/OutputStream.h"
#include "base/String.h"
#include "base/ZString.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class TCPSocket;
class ZConnection;

namespace quorvalen {

/// One TCP connection of an XMPP stream as a byte source and sink, with the stream's two in-band upgrades
/// (TLS after STARTTLS, zlib compression) and an abort switch.
///
/// TLS verifies the server's certificate for the expected name given to `connect` (the XMPP domain); a
/// certificate that does not verify ends the handshake with `kUntrustedCertificate`, and its fingerprint
/// stays readable for the application to ask the user about it.
///
/// Threads: one thread connects, reads, upgrades and closes (the connection's own thread); any thread
/// writes (one at a time, each write whole, waiting at most `kWriteLockWait` for another writer); any
/// thread aborts. The socket is deleted only by `connect`, `close` and the destructor.
class SocketConnection : public InputStream, public OutputStream {
public:
    /// Result of `connect` and `startTls` when the server's certificate is not trusted.
    static constexpr int kUntrustedCertificate = -14003;
    /// How long a write waits for a write of another thread to finish.
    static constexpr int kWriteLockWaitMs = 5000;
    /// Read time-out of the socket: how often a blocked read looks at the abort switch besides the
    /// shutdown that `abort` does.
    static constexpr unsigned kReadTimeoutMicroseconds = 5000000;

    explicit SocketConnection(ZConnection* network = nullptr);
    ~SocketConnection() override;
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    void setNetwork(ZConnection* network) { network_ = network; }
    /// Accept the certificate with this SHA-256 fingerprint even when it does not verify.
    void setTrustedFingerprint(const String& fingerprint) { trustedFingerprint_ = fingerprint; }

    /// Closes any earlier socket, then connects to host:port (TLS from the first byte when tls is set),
    /// verifying TLS for expectedName (the host when empty). 0 on success; -1 without a network context,
    /// after an abort, or when the connection or handshake fails; `kUntrustedCertificate` when the
    /// certificate does not verify.
    int connect(const String& host, const String& port, bool tls, const String& expectedName);
    /// Blocks until data (the byte count), an error, the peer's close or an abort (-1, or the socket's
    /// negative result). Never returns 0.
    int read(char* buffer, int offset, int count) override;
    /// Writes all count bytes, deflated when compression is on. The socket's result (count, or negative);
    /// -1 without a socket or when another writer held the connection too long.
    int write(const char* buffer, int offset, int count) override;
    void close();
    /// Makes every later read and connect fail and ends a blocked read at once. Any thread; closes nothing.
    void abort();
    /// Every write from now on gives up at the deadline, both its wait for its turn and its wait for room
    /// on the socket, when that comes before its own limits; an earlier deadline is kept. A write that
    /// finds room still goes out. Any thread.
    void limitWrites(std::chrono::steady_clock::time_point deadline);
    bool isAborted() const { return aborted_.load(); }
    /// 0, or -1 without a socket or when zlib cannot start. Both directions are compressed from then on.
    int startCompression();
    /// TLS handshake on the connected socket: 0, -1, or `kUntrustedCertificate`.
    int startTls();
    /// True once TLS protects the connection (from the first byte or after `startTls`).
    bool isEncrypted() const;
    /// True once `startCompression` succeeded on this connection.
    bool isCompressed() const { return compressed_.load(); }

    /// SHA-256 fingerprint of the certificate the server presented last (empty before a handshake).
    String peerFingerprint() const;

private:
    /// One writer at a time, each waiting a bounded time for its turn.
    class WriteTurn {
    public:
        bool take(std::chrono::milliseconds wait);
        void give();

    private:
        std::mutex mutex_;
        std::condition_variable free_;
        bool taken_ = false;
    };
    /// Holds a turn for a scope.
    class Writing {
    public:
        Writing(WriteTurn& turn, std::chrono::milliseconds wait) : turn_(turn), held_(turn.take(wait)) {}
        ~Writing() {
            if (held_) {
                turn_.give();
            }
        }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;
        bool held() const { return held_; }

    private:
        WriteTurn& turn_;
        bool held_;
    };

    int tlsFailure(TCPSocket& socket);

    ZConnection* network_;
    String trustedFingerprint_;
    String expectedName_;
    // Guards the pointer itself (abort from any thread against connect and close on the owner's thread).
    mutable std::mutex socketMutex_;
    std::unique_ptr<TCPSocket> socket_;
    WriteTurn writeTurn_;
    /// `limitWrites`' deadline in `ZTime::Microseconds`, 0 for none; under socketMutex_.
    uint64_t writeDeadline_ = 0;
    std::atomic<bool> aborted_{false};
    std::atomic<bool> compressed_{false};
    ZString readBuffer_;
    String peerFingerprint_;
};

}  // namespace quorvalen
