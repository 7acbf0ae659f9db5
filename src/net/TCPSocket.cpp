/*
 * Runs one TCP connection over a non-blocking descriptor, with poll doing the waiting. Connect
 * resolves, connects and, if asked, performs the TLS handshake; from then on tls_ decides whether
 * Read and Write take the plain or the TLS path, and StartSSL can also switch a connected plain
 * socket over later. The ZLib calls sit on top of Read and Write and need ZLibInit first.
 * sslMutex_ covers single OpenSSL calls but not the waits between them, so a reader and a writer
 * can take turns, while fdMutex_ keeps Abort and closing apart.
 */
#include "TCPSocket.h"

#include "HostLookup.h"
#include "InetAddress.h"
#include "SocketWait.h"
#include "ZConnection.h"
#include "ZLogger.h"

#include "base/DebugOutput.h"
#include "base/HexText.h"
#include "base/ZTime.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr long long kConnectTimeout = 5000000;
// A write waits for room this long before it gives up on a peer that stopped reading.
constexpr long long kWriteTimeout = 60000000;

// Stops at 0 once the deadline has passed: the unsigned difference would wrap, and a negative wait
// would mean no limit to socketwait.
long long remainingMicroseconds(uint64_t deadline) {
    uint64_t now = ZTime::Microseconds();
    return now >= deadline ? 0 : static_cast<long long>(deadline - now);
}

// Accepts exactly 64 hex digits in either case, with colons and spaces skipped wherever they
// stand. On false the output may be partly written, so callers must go by the result.
bool parseFingerprint(const char* text, unsigned char out[32]) {
    int digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ':' || *p == ' ') {
            continue;
        }
        int value;
        if (*p >= '0' && *p <= '9') {
            value = *p - '0';
        } else if (*p >= 'a' && *p <= 'f') {
            value = *p - 'a' + 10;
        } else if (*p >= 'A' && *p <= 'F') {
            value = *p - 'A' + 10;
        } else {
            return false;
        }
        // Refuses a 65th digit before it could be stored behind the 32nd byte.
        if (digits >= 64) {
            return false;
        }
        // An even digit sets the high half and clears the low one, an odd digit fills the low
        // half: "A" stores 0xA0, then "B" makes it 0xAB.
        if (digits % 2 == 0) {
            out[digits / 2] = static_cast<unsigned char>(value << 4);
        } else {
            out[digits / 2] |= static_cast<unsigned char>(value);
        }
        ++digits;
    }
    return digits == 64;
}

}  // namespace

TCPSocket::TCPSocket(ZConnection* connection, const ZString& host, const ZString& port, bool tls)
    : port_(std::atoi(port.c_str())), connection_(connection), tls_(tls) {
    host_ = host;
    connection_ = ZConnection::UseOrMake(connection, &ownConnection_,
                                         "TCPSocket() NetworkConnection is null, creating new Connection!");
}

// TLS is shut down before the descriptor is closed because the closing alert still has to travel
// over it. SSL_free does not close a descriptor given by SSL_set_fd, so closeSocket does that.
TCPSocket::~TCPSocket() {
    {
        std::lock_guard<std::mutex> hold(sslMutex_);
        if (ssl_ != nullptr) {
            // Best effort: the socket is non-blocking, so a peer that does not read cannot stall us.
            if (tls_) {
                SSL_shutdown(ssl_);
            }
            SSL_free(ssl_);
        }
        if (sslContext_ != nullptr) {
            SSL_CTX_free(sslContext_);
        }
    }
    // The ready flags record which stream was set up, so only those are ended.
    if (deflateReady_) {
        deflateEnd(&deflate_);
    }
    if (inflateReady_) {
        inflateEnd(&inflate_);
    }
    closeSocket();
    OutputDebugText("TCPSocket() destructed!");
}

// Setting fd_ to -1 under the lock makes a second call harmless and tells Abort there is nothing
// left to shut down.
void TCPSocket::closeSocket() {
    std::lock_guard<std::mutex> hold(fdMutex_);
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

// Returns 2 once connected (and encrypted, if that was asked for) and 0 on failure. Works only
// from kReady, so a socket that is connected or marked kFailed is refused.
int TCPSocket::Connect() {
    if (state_ != kReady) {
        ZLog(connection_, "TCPSocket() is not ready for opening!\n");
        return 0;
    }
    // Drops a descriptor that an earlier attempt may have left open, which the new one would
    // otherwise overwrite and leak.
    closeSocket();
    if (aborted_) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(fdMutex_);
        // Non-blocking from the start, so that connect returns at once and the wait for it can
        // have a time limit and be aborted.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    }
    if (fd_ < 0) {
        ZLog(connection_, "TCPSocket() socket() error = %d\n", errno);
        return 0;
    }
    // XMPP writes are small and each one waits for an answer: without this they would sit out the peer's
    // delayed acknowledgement.
    int noDelay = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    ZLog(connection_, "TCPSocket() Socket opened...\n");

    // The look-up runs where an abort can leave it behind: the resolver may take as long as it likes.
    if (!hostlookup::Resolve(host_.c_str(), &address_, abortSignal_)) {
        ZLog(connection_, "TCPSocket() cannot resolve!\n");
        closeSocket();
        return 0;
    }
    if (address_.sin_addr.s_addr == htonl(INADDR_ANY)) {
        ZLog(connection_, "TCPSocket() cannot resolve, addr = 0.0.0.0!\n");
        closeSocket();
        return 0;
    }
    ZLog(connection_, "TCPSocket() Connecting to: %s:%d\n", inetaddress::Format(address_).c_str(), port_);
    // Port text without a leading number became 0 in the constructor's atoi and is refused here.
    // The range check must come before the cast to 16 bits, where 65616 would turn into port 80.
    if (port_ < 1 || port_ > 65535) {
        ZLog(connection_, "TCPSocket() bad port %d\n", port_);
        state_ = kFailed;
        return 0;
    }
    address_.sin_port = htons(static_cast<uint16_t>(port_));

    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) {
        // After EINTR the kernel carries on with the attempt in the background, so it is waited
        // for like EINPROGRESS instead of calling connect again.
        if (errno != EINPROGRESS && errno != EINTR) {
            ZLog(connection_, "TCPSocket() Connect() error = %d\n", errno);
            state_ = kFailed;
            return 0;
        }
        ZLog(connection_, "TCPSocket() Connect() wait in select\n");
        int waited = socketwait::WaitWritable(fd_, kConnectTimeout, &abortSignal_);
        if (waited == socketwait::kAborted) {
            ZLog(connection_, "TCPSocket() Connect() aborted\n");
            state_ = kFailed;
            return 0;
        }
        if (waited < 0) {
            ZLog(connection_, "TCPSocket() Connect()::2 error = %d\n", errno);
            state_ = kFailed;
            return 0;
        }
        if (waited == 0 || aborted_) {
            ZLog(connection_, "TCPSocket() Connect() timeout \n");
            state_ = kFailed;
            return 0;
        }
        // Writability only says the attempt ended; whether it succeeded is in SO_ERROR (a refused port
        // ends it at once).
        int error = 0;
        socklen_t errorLength = sizeof error;
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0 || error != 0) {
            ZLog(connection_, "TCPSocket() Connect()::2 error = %d\n", error);
            state_ = kFailed;
            return 0;
        }
        ZLog(connection_, "TCPSocket() Connect() end wait\n");
    }

    if (tls_) {
        ZLog(connection_, "TCPSocket() try to StartSSL()\n");
        // StartSSL refuses to run while tls_ is set. Until here the flag meant that TLS was
        // wanted; StartSSL sets it again once TLS is in force.
        tls_ = false;
        if (StartSSL() != 1) {
            ZLog(connection_, "TCPSocket() StartSSL() faled!\n");
            closeSocket();
            return 0;
        }
        ZLog(connection_, "TCPSocket() StartSSL() success!\n");
    }
    // In microseconds, so one second. A value of 0 would make reads wait without limit.
    readTimeout_ = 1000000;
    state_ = kConnected;
    return 2;
}

void TCPSocket::SetExpectedHostName(const ZString& name) {
    expectedHost_ = name;
}

// A text that does not parse also withdraws a fingerprint set before, since hasTrusted_ takes the
// result either way.
bool TCPSocket::SetTrustedFingerprint(const ZString& sha256Hex) {
    hasTrusted_ = parseFingerprint(sha256Hex.c_str(), trusted_);
    return hasTrusted_;
}

// Empty until a handshake has got as far as digesting the peer's leaf certificate. It stays
// available after a refused handshake, so the fingerprint can be shown and then passed to
// SetTrustedFingerprint.
ZString TCPSocket::GetPeerFingerprint() const {
    if (!hasPeer_) {
        return ZString("");
    }
    return ZString(quorvalen::hexString(peer_, 32).bytes().c_str());
}

// Holds the last failure the verification reported, even when the trusted fingerprint let the
// handshake go on; an error text here does not mean that the connection failed.
ZString TCPSocket::GetVerifyError() const {
    if (verifyResult_ == X509_V_OK) {
        return ZString("");
    }
    return ZString(X509_verify_cert_error_string(verifyResult_));
}

// OpenSSL calls this during SSL_connect, possibly several times per chain, with its own verdict in
// preverifyOk. StartSSL holds sslMutex_ at that moment, so locking it here would deadlock.
int TCPSocket::verifyCallback(int preverifyOk, X509_STORE_CTX* store) {
    // A static callback has no object of its own; StartSSL stored it as the session's app data.
    // Without it OpenSSL's verdict stands.
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = ssl != nullptr ? static_cast<TCPSocket*>(SSL_get_app_data(ssl)) : nullptr;
    if (self == nullptr) {
        return preverifyOk;
    }
    // The leaf is digested whichever chain certificate the call is about, because the fingerprint
    // always names the peer itself and not an issuer.
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    unsigned length = 0;
    if (leaf != nullptr && X509_digest(leaf, EVP_sha256(), self->peer_, &length) == 1 && length == 32) {
        self->hasPeer_ = true;
    }
    if (preverifyOk) {
        return 1;
    }
    self->verifyResult_ = X509_STORE_CTX_get_error(store);
    // The user looked at this very certificate before and chose to trust it.
    if (self->hasTrusted_ && self->hasPeer_ && std::memcmp(self->peer_, self->trusted_, 32) == 0) {
        return 1;
    }
    return 0;
}

// The name is kept and also serves later StartSSL calls without an argument.
int TCPSocket::StartSSL(const ZString& expectedHostName) {
    SetExpectedHostName(expectedHostName);
    return StartSSL();
}

// Returns 1 when the handshake and the certificate check succeeded, else 0. Needs an open
// descriptor without TLS on it. Objects of an earlier attempt are freed first, so it can run again
// after a failure.
int TCPSocket::StartSSL() {
    ZLog(connection_, "TCPSocket::StartSSL\n");
    if (fd_ < 0 || tls_) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(sslMutex_);
        if (ssl_ != nullptr) {
            SSL_free(ssl_);
            ssl_ = nullptr;
        }
        if (sslContext_ != nullptr) {
            SSL_CTX_free(sslContext_);
        }
        sslContext_ = SSL_CTX_new(TLS_client_method());
        if (sslContext_ == nullptr) {
            return 0;
        }
        // Each call below arms part of the verification: when one fails the attempt ends, rather than
        // going on with less checked than asked (no trusted store, or no name to match).
        if (SSL_CTX_set_min_proto_version(sslContext_, TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_default_verify_paths(sslContext_) != 1) {
            ZLog(connection_, "StartSSL() SSL setup error: context\n");
            return 0;
        }
        SSL_CTX_set_verify(sslContext_, SSL_VERIFY_PEER, verifyCallback);
        ssl_ = SSL_new(sslContext_);
        if (ssl_ == nullptr) {
            return 0;
        }
        // Must precede SSL_connect: verifyCallback finds this object through it.
        SSL_set_app_data(ssl_, this);
        // Partial writes let tlsWrite count progress record by record. The moving-buffer mode
        // drops the demand that a repeated SSL_write passes the same buffer address.
        SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // The expected name wins over the host connected to, for a certificate issued to the
        // service's name and not to the machine's.
        const ZString& name = expectedHost_.length > 0 ? expectedHost_ : host_;
        in_addr literal{};
        bool armed;
        // Certificates list IP addresses apart from DNS names, and the server name extension does
        // not allow address literals, so a dotted quad is matched as an address and no server name
        // is sent.
        if (inetaddress::ParseDottedQuad(name.c_str(), &literal)) {
            armed = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.c_str()) == 1;
        } else {
            armed =
                SSL_set_tlsext_host_name(ssl_, name.c_str()) == 1 && SSL_set1_host(ssl_, name.c_str()) == 1;
        }
        if (!armed || SSL_set_fd(ssl_, fd_) != 1) {
            ZLog(connection_, "StartSSL() SSL setup error: host name %s\n", name.c_str());
            return 0;
        }
        // Cleared for each attempt, so the results of an earlier handshake cannot pass for this
        // one's.
        hasPeer_ = false;
        verifyResult_ = X509_V_OK;
    }

    ZLog(connection_, "TCPSocket::StartSSL:: SSL_connect\n");
    // One deadline for the whole handshake, converted from milliseconds to microseconds; single
    // round trips do not extend it.
    uint64_t deadline = ZTime::Microseconds() + static_cast<uint64_t>(handshakeTimeoutMs_) * 1000;
    for (;;) {
        int result;
        int error;
        {
            std::lock_guard<std::mutex> hold(sslMutex_);
            // SSL_get_error also looks at this thread's error queue, where a leftover entry would
            // make a plain "try again" look like a failure. The query stays under the lock so that
            // no other call on the session comes between.
            ERR_clear_error();
            result = SSL_connect(ssl_);
            error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
        }
        if (result == 1) {
            break;
        }
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (!waitFor(error, remainingMicroseconds(deadline))) {
                ZLog(connection_, "StartSSL() SSL HANDSHAKE error: timeout\n");
                return 0;
            }
            continue;
        }
        ZLog(connection_, "StartSSL() SSL HANDSHAKE error: %d %s\n", error,
             verifyResult_ != X509_V_OK ? X509_verify_cert_error_string(verifyResult_) : "");
        return 0;
    }
    // Set last: from here on Read and Write go through ssl_.
    tls_ = true;
    ZLog(connection_, "TCPSocket::StartSSL::end\n");
    return 1;
}

// Waits in the direction OpenSSL asked for. False stands for abort, time-out and poll error alike,
// so callers look at aborted_ or their deadline to tell them apart.
bool TCPSocket::waitFor(int sslError, long long microseconds) {
    if (aborted_) {
        return false;
    }
    int waited = sslError == SSL_ERROR_WANT_WRITE
                     ? socketwait::WaitWritable(fd_, microseconds, &abortSignal_)
                     : socketwait::WaitReadable(fd_, microseconds, &abortSignal_);
    return waited > 0 && !aborted_;
}

// Meant to be called while another thread is inside Connect, Read or Write. The flag makes later
// calls refuse, the signal ends waits that watch it, and the shutdown wakes plain reads and
// writes, whose waits are not given the signal. The descriptor stays open; closeSocket closes it.
void TCPSocket::Abort() {
    aborted_ = true;
    abortSignal_.Raise();
    // Under the lock the descriptor is still this socket's, not a number the system has handed out again.
    std::lock_guard<std::mutex> hold(fdMutex_);
    if (fd_ >= 0) {
        shutdown(fd_, SHUT_RDWR);
    }
}

// Returns the full length once everything is sent, -1 when the socket is not usable or a plain
// write fails, and -2 when a TLS write fails. After a failure part of the bytes may already be on
// their way.
int TCPSocket::Write(const ZString* buffer) {
    if (buffer == nullptr || state_ != kConnected || aborted_) {
        return -1;
    }
    return tls_ ? tlsWrite(buffer->data, buffer->length) : plainWrite(buffer->data, buffer->length);
}

// The earlier of 60 seconds from now and the limit set from outside, where 0 means none: a limit
// 10 seconds away leaves 10 seconds. Callers take it once per write, so slow progress does not
// extend it.
uint64_t TCPSocket::writeDeadline() const {
    const uint64_t own = ZTime::Microseconds() + kWriteTimeout;
    const uint64_t limit = writeDeadline_.load();
    return limit != 0 && limit < own ? limit : own;
}

int TCPSocket::plainWrite(const char* bytes, int length) {
    int written = 0;
    uint64_t deadline = writeDeadline();
    while (written < length) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process.
        ssize_t sent = send(fd_, bytes + written, static_cast<size_t>(length - written), MSG_NOSIGNAL);
        if (sent > 0) {
            written += static_cast<int>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            socketwait::WaitWritable(fd_, remainingMicroseconds(deadline)) > 0 && !aborted_) {
            continue;
        }
        return -1;
    }
    return written;
}

int TCPSocket::tlsWrite(const char* bytes, int length) {
    int written = 0;
    uint64_t deadline = writeDeadline();
    // An empty buffer skips the loop and returns 0, so SSL_write is not called with length 0.
    while (written < length) {
        int result;
        int error;
        {
            std::lock_guard<std::mutex> hold(sslMutex_);
            ERR_clear_error();
            result = SSL_write(ssl_, bytes + written, length - written);
            error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
        }
        if (result > 0) {
            written += result;
            continue;
        }
        if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
            // A write that needs incoming bytes (a key update) waits briefly: the reader may take them.
            long long slice = error == SSL_ERROR_WANT_READ ? 20000 : remainingMicroseconds(deadline);
            if (remainingMicroseconds(deadline) > 0 && !aborted_) {
                // The result is ignored on purpose of the loop: SSL_write is tried again either
                // way, and the deadline and aborted_ decide when to stop.
                waitFor(error, std::min(slice, remainingMicroseconds(deadline)));
                continue;
            }
        }
        ZLog(connection_, "TCPSocket() SSL write error = %d\n", error);
        return -2;
    }
    return written;
}

// Returns the byte count, 0 when the time-out passed without data, and a negative value when the
// connection is closed, aborted or broken. At most the buffer's capacity is read, and its length
// changes only when data came.
int TCPSocket::Read(ZString* buffer) {
    if (buffer == nullptr || state_ != kConnected || aborted_) {
        return -1;
    }
    return tls_ ? tlsRead(buffer) : plainRead(buffer);
}

int TCPSocket::plainRead(ZString* buffer) {
    uint64_t deadline = ZTime::Microseconds() + readTimeout_;
    for (;;) {
        // With readTimeout_ at 0 the deadline means nothing and -1 asks for an unlimited wait.
        long long wait = readTimeout_ > 0 ? remainingMicroseconds(deadline) : -1;
        int waited = socketwait::WaitReadable(fd_, wait);
        if (waited < 0) {
            ZLog(connection_, "TCPSocket::Read() select read error = %d\n", errno);
        } else if (waited == 0) {
            ZLog(connection_, "TCPSocket::Read() timeout, %u\n", readTimeout_);
            return 0;
        }
        ssize_t got = recv(fd_, buffer->data, static_cast<size_t>(buffer->capacity), 0);
        if (got > 0) {
            buffer->length = static_cast<int>(got);
            return buffer->length;
        }
        if (got == 0) {
            ZLog(connection_, "TCPSocket() connection closed by peer\n");
            return -1;
        }
        if (errno == EINTR) {
            return 0;
        }
        // The descriptor can be reported readable and still have nothing to give; the wait then
        // resumes with the time that is left.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && !aborted_) {
            continue;
        }
        ZLog(connection_, "TCPSocket() read error = %d\n", errno);
        return -1;
    }
}

// Tries SSL_read before it waits, because decrypted bytes may already sit inside OpenSSL while the
// descriptor has nothing new to report.
int TCPSocket::tlsRead(ZString* buffer) {
    uint64_t deadline = ZTime::Microseconds() + readTimeout_;
    for (;;) {
        int result;
        int error;
        {
            std::lock_guard<std::mutex> hold(sslMutex_);
            ERR_clear_error();
            result = SSL_read(ssl_, buffer->data, buffer->capacity);
            error = result > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, result);
        }
        if (result > 0) {
            buffer->length = result;
            return result;
        }
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            long long wait = readTimeout_ > 0 ? remainingMicroseconds(deadline) : -1;
            if (aborted_) {
                return -1;
            }
            if (wait == 0 || !waitFor(error, wait)) {
                if (aborted_) {
                    return -1;
                }
                // Only a deadline that has really passed is reported as a time-out; a wait that
                // ended for another reason goes round again.
                if (readTimeout_ > 0 && remainingMicroseconds(deadline) == 0) {
                    return 0;
                }
            }
            continue;
        }
        if (error == SSL_ERROR_ZERO_RETURN) {
            ZLog(connection_, "TCPSocket() connection closed by peer\n");
            return -1;
        }
        ZLog(connection_, "TCPSocket() SSL read error = %d\n", error);
        return -2;
    }
}

// Returns 0 when both streams are ready, -881 or -882 when the deflate or inflate side fails. A
// stream already set up is kept, since resetting it would lose the history shared with the peer.
int TCPSocket::ZLibInit() {
    if (!deflateReady_) {
        // Zeroed allocator fields make zlib use its default allocation functions.
        std::memset(&deflate_, 0, sizeof deflate_);
        if (deflateInit2(&deflate_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            return -881;
        }
        deflateReady_ = true;
    }
    if (!inflateReady_) {
        std::memset(&inflate_, 0, sizeof inflate_);
        if (inflateInit2(&inflate_, 15) != Z_OK) {
            return -882;
        }
        inflateReady_ = true;
    }
    return 0;
}

// Returns the uncompressed length, not the bytes sent. A failed Write is passed on, but by then
// the deflate stream has moved past data the peer did not get, so the compressed stream cannot be
// continued. The stream and its buffer have no lock here, so calls must not overlap.
int TCPSocket::ZLibWrite(const ZString* buffer) {
    if (!deflateReady_) {
        ZLog(connection_, "TCPSocket::ZLibWrite() ZLib deflation stream is not ready!!!\n");
        return -883;
    }
    if (buffer == nullptr) {
        ZLog(connection_, "TCPSocket::ZLibWrite() Buffer is NULL !!!\n");
        return -883;
    }
    deflate_.next_in = reinterpret_cast<Bytef*>(buffer->data);
    deflate_.avail_in = static_cast<uInt>(buffer->length);
    do {
        deflate_.next_out = reinterpret_cast<Bytef*>(deflateBuffer_.data);
        deflate_.avail_out = static_cast<uInt>(deflateBuffer_.capacity);
        // The partial flush pushes out all input given so far, so the peer can decode this message
        // without waiting for the next, and keeps the compression history.
        int result = deflate(&deflate_, Z_PARTIAL_FLUSH);
        // Z_BUF_ERROR only says there was nothing left to do after a chunk that ended exactly full.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            return -884;
        }
        deflateBuffer_.length = deflateBuffer_.capacity - static_cast<int>(deflate_.avail_out);
        if (deflateBuffer_.length > 0) {
            int sent = Write(&deflateBuffer_);
            if (sent < 0) {
                return sent;
            }
        }
    } while (deflate_.avail_out == 0);
    return buffer->length;
}

// Returns the inflated byte count or Read's result when that is 0 or negative. It can also be 0
// when the received piece did not yet complete any output.
int TCPSocket::ZLibRead(ZString* buffer) {
    if (!inflateReady_) {
        ZLog(connection_, "TCPSocket::ZLibRead() ZLib inflation stream is not ready!!!\n");
        return -883;
    }
    if (buffer == nullptr) {
        ZLog(connection_, "TCPSocket::ZLibRead() Buffer is NULL !!!\n");
        return -883;
    }
    // If the last call filled the caller's buffer, more output may be pending; it is drained
    // first, as Read could wait for data that is already here. Room left over means the input was
    // used up, so inflateBuffer_ may be overwritten.
    if (inflate_.avail_out != 0) {
        int got = Read(&inflateBuffer_);
        if (got <= 0) {
            return got;
        }
        inflate_.next_in = reinterpret_cast<Bytef*>(inflateBuffer_.data);
        inflate_.avail_in = static_cast<uInt>(got);
    }
    inflate_.next_out = reinterpret_cast<Bytef*>(buffer->data);
    inflate_.avail_out = static_cast<uInt>(buffer->capacity);
    int result = inflate(&inflate_, Z_NO_FLUSH);
    // Z_BUF_ERROR only means that no progress was possible and counts as 0 bytes. Everything else,
    // the end of the compressed stream included, returns -883.
    if (result != Z_OK && result != Z_BUF_ERROR) {
        return -883;
    }
    buffer->length = buffer->capacity - static_cast<int>(inflate_.avail_out);
    return buffer->length;
}
