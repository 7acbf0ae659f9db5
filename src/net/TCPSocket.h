#pragma once

#include "base/ZString.h"
#include "net/AbortSignal.h"

#include <openssl/types.h>
#include <zlib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <netinet/in.h>

class ZConnection;

/// The TCP client that carries the XMPP stream: connect (5 s limit), optional TLS from the first byte or
/// after STARTTLS, then optional zlib compression of both directions.
///
/// TLS verifies the server: the chain against the system's trusted store (SSL_CERT_FILE and SSL_CERT_DIR
/// are honoured), the expected host name (the XMPP domain for a stream, which the owner sets; the host
/// connected to by default), and SNI is sent. One certificate the user chose to trust may be accepted by
/// its SHA-256 fingerprint; nothing else bypasses verification.
///
/// Results: `Connect` 2/0; `StartSSL` 1/0; `Read`/`Write` a byte count, 0 for a read time-out, -1 for a
/// socket error, a null buffer, a socket not connected or the peer's orderly close, -2 for a TLS error;
/// zlib -881 to -884.
///
/// Threads: one thread connects and reads; writes may come from other threads (serialised by the owner)
/// while the reader waits. Every TLS call runs under the socket's lock, which is never held while waiting,
/// so a writer is not blocked by a waiting reader. `Abort` may be called from any thread and ends a
/// blocked read or write at once.
class TCPSocket {
public:
    enum State { kFailed = 0, kReady = 1, kConnected = 2 };

    TCPSocket(ZConnection* connection, const ZString& host, const ZString& port, bool tls);
    ~TCPSocket();
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;

    int Connect();
    /// TLS handshake on the connected socket, bounded by the handshake time-out.
    int StartSSL();
    /// Sets the expected host name, then runs the handshake.
    int StartSSL(const ZString& expectedHostName);
    int Write(const ZString* buffer);
    int Read(ZString* buffer);
    int ZLibInit();
    int ZLibWrite(const ZString* buffer);
    int ZLibRead(ZString* buffer);
    /// Shuts both directions down: a blocked read, write, handshake, connect or host-name look-up returns
    /// an error at once; later calls fail.
    void Abort();

    /// The name the server's certificate must carry and that goes out as SNI (not sent for an address
    /// literal). Defaults to the host connected to.
    void SetExpectedHostName(const ZString& name);
    /// Accept exactly the certificate with this SHA-256 fingerprint (64 hex digits, colons allowed), even
    /// when verification fails. False (and nothing trusted) for a malformed fingerprint.
    bool SetTrustedFingerprint(const ZString& sha256Hex);
    /// SHA-256 fingerprint (64 lower-case hex digits) of the certificate the server presented in the last
    /// handshake, empty before one; lets the owner ask the user about a certificate that was refused.
    ZString GetPeerFingerprint() const;
    /// Why the last handshake's verification failed (empty when it did not).
    ZString GetVerifyError() const;

    /// Writes give up at this time (`ZTime::Microseconds`) when it comes before their own time-out; 0
    /// lifts the limit. A write that finds room still goes out after it. Any thread; a write already
    /// waiting keeps the time it started with.
    void SetWriteDeadline(uint64_t microseconds) { writeDeadline_ = microseconds; }
    void SetReadTimeout(unsigned microseconds) { readTimeout_ = microseconds; }
    unsigned GetReadTimeout() const { return readTimeout_; }
    void SetHandshakeTimeout(int milliseconds) { handshakeTimeoutMs_ = milliseconds; }
    int GetState() const { return state_.load(); }
    bool IsTls() const { return tls_.load(); }

private:
    static int verifyCallback(int preverifyOk, X509_STORE_CTX* store);
    /// When a write starting now gives up.
    uint64_t writeDeadline() const;
    int plainWrite(const char* bytes, int length);
    int plainRead(ZString* buffer);
    int tlsWrite(const char* bytes, int length);
    int tlsRead(ZString* buffer);
    /// Waits for the direction OpenSSL asked for; false on time-out, abort or poll error.
    bool waitFor(int sslError, long long microseconds);
    void closeSocket();

    std::atomic<int> state_{kReady};
    int port_ = 0;
    unsigned readTimeout_ = 0;
    int handshakeTimeoutMs_ = 10000;
    ZString host_{128};
    // Written only by the connecting thread, under fdMutex_ so that Abort never shuts down a number the
    // system has already handed out again.
    int fd_ = -1;
    std::mutex fdMutex_;
    AbortSignal abortSignal_;
    sockaddr_in address_{};
    ZConnection* connection_ = nullptr;
    std::unique_ptr<ZConnection> ownConnection_;
    std::atomic<bool> tls_{false};
    std::atomic<bool> aborted_{false};
    std::atomic<uint64_t> writeDeadline_{0};

    std::mutex sslMutex_;
    SSL_CTX* sslContext_ = nullptr;
    SSL* ssl_ = nullptr;
    ZString expectedHost_{128};
    unsigned char trusted_[32] = {};
    bool hasTrusted_ = false;
    unsigned char peer_[32] = {};
    bool hasPeer_ = false;
    long verifyResult_ = 0;

    ZString deflateBuffer_{180};
    ZString inflateBuffer_{180};
    z_stream deflate_{};
    z_stream inflate_{};
    bool deflateReady_ = false;
    bool inflateReady_ = false;
};
