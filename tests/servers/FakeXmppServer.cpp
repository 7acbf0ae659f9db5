/*
 * Plays a queued list of steps against one client connection on a serving thread, and lets the
 * test's thread watch the outcome. The builder methods only append closures to steps_; start
 * launches serve, which accepts the client and runs the closures in order until one returns false.
 * Outgoing bytes pass through writeAll (deflate) and then writeRaw (TLS or plain socket), while
 * incoming ones pass through readSome, record (inflate) and recordPlain. The connection, the zlib
 * streams and unread_ belong to the serving thread, so the script must be complete before start.
 * Results and received_ are shared under mutex_, with changed_ waking the waiters.
 */
#include "FakeXmppServer.h"

#include "support/TestSupport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testservers {

namespace {

using Clock = std::chrono::steady_clock;

// The time for one poll, at most 50 ms, so that loops look at stopping_ again soon: 5000 ms left
// gives 50, 12 gives 12, and a deadline already passed gives 0 rather than a negative number,
// which poll would take as no limit.
int millisLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 50));
}

// Takes every entry off this thread's OpenSSL error queue, oldest first, so a later failure does
// not report them again.
std::string sslErrors() {
    std::string text;
    char line[256];
    while (unsigned long code = ERR_get_error()) {
        ERR_error_string_n(code, line, sizeof line);
        text += std::string(text.empty() ? "" : "; ") + line;
    }
    return text;
}

/// Runs the bytes through a deflate or inflate stream with a sync flush, appending what comes out; false
/// when zlib reports an error.
bool zlibPass(z_stream& stream, int (*step)(z_streamp, int), const char* data, std::size_t length,
              std::string& out) {
    unsigned char buffer[16384];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(length);
    // A full buffer may mean that more output waits, so the step is repeated until it leaves room:
    // 40000 bytes come out as 16384, 16384 and 7232.
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        int result = step(&stream, Z_SYNC_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible, as when the pass before filled the
        // buffer exactly and nothing was left.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            return false;
        }
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    return true;
}

}  // namespace

FakeXmppServer::FakeXmppServer(testsupport::TestCa::Issued tls) : tls_(std::move(tls)) {}

FakeXmppServer::~FakeXmppServer() {
    // Set before the join, since the serving thread's loops end on it. The connection and streams
    // are released only after the join, because that thread uses them without a lock.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    closeConnection();
    // Set only when both streams were initialised, so both can be ended here.
    if (compressing_) {
        deflateEnd(&deflate_);
        inflateEnd(&inflate_);
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
    if (context_ != nullptr) {
        SSL_CTX_free(context_);
    }
}

FakeXmppServer& FakeXmppServer::add(std::string name, std::function<bool()> action) {
    steps_.push_back({std::move(name), std::move(action)});
    return *this;
}

FakeXmppServer& FakeXmppServer::expect(const std::string& text) {
    return add("expect \"" + text + "\"", [this, text] { return doExpect(text); });
}

FakeXmppServer& FakeXmppServer::send(const std::string& bytes) {
    // The name goes into the failure text, so it holds only the first 60 bytes; the closure keeps
    // its own copy of them all.
    return add("send \"" + bytes.substr(0, 60) + "\"",
               [this, bytes] { return writeAll(bytes.data(), bytes.size()); });
}

FakeXmppServer& FakeXmppServer::sendInPieces(const std::string& bytes, std::size_t pieceSize,
                                             std::chrono::milliseconds gap) {
    return add("send in pieces of " + std::to_string(pieceSize), [this, bytes, pieceSize, gap] {
        // 10 bytes in pieces of 4 go out as 4, 4 and 2. The piece size must be at least 1, since
        // the offset advances by it.
        for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
            if (!writeAll(bytes.data() + at, std::min(pieceSize, bytes.size() - at))) {
                return false;
            }
            std::this_thread::sleep_for(gap);
        }
        return true;
    });
}

FakeXmppServer& FakeXmppServer::startTls() {
    return add("TLS handshake", [this] { return doStartTls(); });
}

FakeXmppServer& FakeXmppServer::startCompression() {
    return add("start compression", [this] {
        // Bytes in unread_ were already recorded as plain text and would be lacking from the
        // inflate stream, so the script must have consumed everything by now.
        if (!unread_.empty()) {
            fail("client sent data before compression started");
            return false;
        }
        if (deflateInit(&deflate_, Z_DEFAULT_COMPRESSION) != Z_OK || inflateInit(&inflate_) != Z_OK) {
            fail("zlib did not start");
            return false;
        }
        compressing_ = true;
        return true;
    });
}

FakeXmppServer& FakeXmppServer::pause(std::chrono::milliseconds time) {
    return add("pause", [this, time] {
        auto until = Clock::now() + time;
        while (!stopping_ && Clock::now() < until) {
            // At least 1 ms, since the last fraction of a millisecond rounds down to 0 and would
            // make the loop spin. Nothing is read from the client during a pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, millisLeft(until))));
        }
        return true;
    });
}

FakeXmppServer& FakeXmppServer::expectClose() {
    return add("expect the client to close", [this] { return doExpectClose(); });
}

FakeXmppServer& FakeXmppServer::close() {
    return add("close", [this] {
        closeConnection();
        return true;
    });
}

FakeXmppServer& FakeXmppServer::run(std::function<bool(FakeXmppServer&)> step) {
    return add("custom step", [this, step] { return step(*this); });
}

bool FakeXmppServer::start() {
    // The socket listens before the thread exists, so a client may connect as soon as start
    // returns.
    listenFd_ = testsupport::listenLoopback(port_);
    if (listenFd_ < 0) {
        return false;
    }
    thread_ = std::thread([this] { serve(); });
    return true;
}

void FakeXmppServer::serve() {
    bool ok = acceptOne();
    for (std::size_t i = 0; ok && i < steps_.size(); ++i) {
        if (!steps_[i].action()) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (failure_.empty()) {
                failure_ = "step " + std::to_string(i + 1) + " (" + steps_[i].name + ") failed";
            } else {
                // Puts the step, counted from 1, in front of the reason given to fail, as in: step
                // 2 (pause): reason. When no client came, no step ran and the reason stands alone.
                failure_ = "step " + std::to_string(i + 1) + " (" + steps_[i].name + "): " + failure_;
            }
            ok = false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both flags change under one lock, so a waiter that sees the script finished also sees
        // its result.
        finished_ = true;
        succeeded_ = ok;
    }
    changed_.notify_all();
    // Keep taking what the client sends (its closing text, say) until it goes or we are told to stop.
    while (ok && fd_ >= 0 && !stopping_ && readSome(std::chrono::milliseconds(50))) {
    }
}

bool FakeXmppServer::acceptOne() {
    // Twice the time of a step, 10 seconds by default, for the client to connect.
    auto deadline = Clock::now() + stepTimeout * 2;
    pollfd p{listenFd_, POLLIN, 0};
    while (!stopping_ && Clock::now() < deadline) {
        if (poll(&p, 1, millisLeft(deadline)) > 0) {
            // Non-blocking, so that reads, writes and the handshake return at once and the poll
            // loops around them can keep their deadlines.
            fd_ = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd_ >= 0) {
                int one = 1;
                // Without this the kernel may hold back small writes and join them, which would
                // undo sendInPieces.
                setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                return true;
            }
        }
    }
    fail("no client connected");
    return false;
}

bool FakeXmppServer::writeAll(const char* data, std::size_t length) {
    if (!compressing_) {
        return writeRaw(data, length);
    }
    std::string packed;
    // The sync flush brings out everything for this write, so the client can inflate it without
    // waiting for the next one.
    if (!zlibPass(deflate_, deflate, data, length, packed)) {
        fail("deflate failed");
        return false;
    }
    return writeRaw(packed.data(), packed.size());
}

bool FakeXmppServer::writeRaw(const char* data, std::size_t length) {
    // One deadline covers the whole write, however many partial sends it takes.
    auto deadline = Clock::now() + stepTimeout;
    std::size_t done = 0;
    while (done < length) {
        if (fd_ < 0 || stopping_ || Clock::now() >= deadline) {
            fail("write did not complete");
            return false;
        }
        short wanted = POLLOUT;
        if (ssl_ != nullptr) {
            int n = SSL_write(ssl_, data + done, static_cast<int>(length - done));
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            int error = SSL_get_error(ssl_, n);
            // TLS may have to read a record before it can go on writing, so the poll waits for
            // what OpenSSL asks. The next round repeats the call with the same data and length, as
            // done has not moved.
            if (error == SSL_ERROR_WANT_READ) {
                wanted = POLLIN;
            } else if (error != SSL_ERROR_WANT_WRITE) {
                fail("TLS write failed: " + sslErrors());
                return false;
            }
        } else {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // could end the whole test process.
            ssize_t n = ::send(fd_, data + done, length - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                fail("write failed");
                return false;
            }
        }
        pollfd p{fd_, wanted, 0};
        poll(&p, 1, millisLeft(deadline));
    }
    return true;
}

bool FakeXmppServer::sendNow(const std::string& bytes) {
    return writeAll(bytes.data(), bytes.size());
}

// True means that the connection still stands, not that something arrived. Each call records at
// most one chunk, and a stop request also returns false.
bool FakeXmppServer::readSome(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    char buffer[16384];
    while (fd_ >= 0 && !stopping_) {
        short wanted = POLLIN;
        if (ssl_ != nullptr) {
            // Reading comes before polling because OpenSSL may already hold decrypted bytes, which
            // a poll on the socket would not show.
            int n = SSL_read(ssl_, buffer, sizeof buffer);
            if (n > 0) {
                record(buffer, static_cast<std::size_t>(n));
                return true;
            }
            int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_WANT_WRITE) {
                wanted = POLLOUT;
            } else if (error != SSL_ERROR_WANT_READ) {
                return false;
            }
        } else {
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                record(buffer, static_cast<std::size_t>(n));
                return true;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                return false;
            }
        }
        // Checked after a read attempt, so even a zero time-out takes what is already there.
        if (Clock::now() >= deadline) {
            return true;  // nothing arrived in time, but the connection is still there
        }
        pollfd p{fd_, wanted, 0};
        poll(&p, 1, millisLeft(deadline));
    }
    return false;
}

void FakeXmppServer::record(const char* data, std::size_t length) {
    std::string plain;
    if (compressing_ && zlibPass(inflate_, inflate, data, length, plain)) {
        recordPlain(plain.data(), plain.size());
    } else {
        // Uncompressed, or not a zlib stream after all: kept as it came, so a failing expectation shows it.
        recordPlain(data, length);
    }
}

void FakeXmppServer::recordPlain(const char* data, std::size_t length) {
    {
        // received_ keeps the whole history and is read by other threads, hence the lock; unread_
        // is touched by the serving thread alone and shrinks as expectations consume it.
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(data, length);
    }
    unread_.append(data, length);
    changed_.notify_all();
}

bool FakeXmppServer::doExpect(const std::string& text) {
    auto deadline = Clock::now() + stepTimeout;
    while (true) {
        // Searched before reading, since one read may have brought the text for several
        // expectations.
        std::size_t at = unread_.find(text);
        if (at != std::string::npos) {
            // Text in front of the match is dropped too: expecting "<a/>" in "x<a/><b/>" leaves
            // "<b/>" for the next step.
            unread_.erase(0, at + text.size());
            return true;
        }
        if (Clock::now() >= deadline) {
            fail("not received in time; unread: \"" + unread_.substr(0, 200) + "\"");
            return false;
        }
        if (!readSome(std::chrono::milliseconds(50))) {
            fail("connection ended; unread: \"" + unread_.substr(0, 200) + "\"");
            return false;
        }
    }
}

// Data arriving meanwhile is recorded and the wait goes on; only a false from readSome counts as
// the close.
bool FakeXmppServer::doExpectClose() {
    auto deadline = Clock::now() + stepTimeout;
    while (Clock::now() < deadline) {
        if (!readSome(std::chrono::milliseconds(50))) {
            return true;
        }
    }
    fail("the client kept the connection open");
    return false;
}

bool FakeXmppServer::doStartTls() {
    // Made once, at the first handshake, and kept until the destructor, so the certificate files
    // are not needed before that.
    if (context_ == nullptr) {
        context_ = SSL_CTX_new(TLS_server_method());
        if (context_ == nullptr || SSL_CTX_use_certificate_chain_file(context_, tls_.certPath.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context_, tls_.keyPath.c_str(), SSL_FILETYPE_PEM) != 1) {
            fail("no usable certificate: " + sslErrors());
            return false;
        }
    }
    // Bytes already read from the socket can no longer reach SSL_accept, so none may be left over.
    if (!unread_.empty()) {
        fail("client sent data before the handshake");
        return false;
    }
    // From here on writeRaw and readSome go through TLS, as they choose by whether ssl_ is set.
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, fd_);
    auto deadline = Clock::now() + stepTimeout;
    while (Clock::now() < deadline && !stopping_) {
        int result = SSL_accept(ssl_);
        if (result == 1) {
            return true;
        }
        int error = SSL_get_error(ssl_, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            fail("handshake failed: " + sslErrors());
            return false;
        }
        pollfd p{fd_, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        poll(&p, 1, millisLeft(deadline));
    }
    fail("handshake did not complete");
    return false;
}

// Keeps the first reason, as later ones tend to follow from it. It takes mutex_, so the caller
// must not hold it.
void FakeXmppServer::fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) {
        failure_ = why;
    }
}

// Runs on the serving thread, or in the destructor after the join. No TLS closing alert is sent,
// so the client just sees the connection end. Clearing both members makes a second call harmless
// and ends the read and write loops.
void FakeXmppServer::closeConnection() {
    if (ssl_ != nullptr) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool FakeXmppServer::waitFinished(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns at once when the script is already finished. A time-out does not stop the script, so
    // waiting again is possible.
    changed_.wait_for(lock, timeout, [this] { return finished_; });
    return finished_ && succeeded_;
}

std::string FakeXmppServer::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty text means success, so a script still running must say something else.
    if (!finished_ && failure_.empty()) {
        return "the script has not finished";
    }
    return failure_;
}

bool FakeXmppServer::waitReceived(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Searches the whole history, including what expect steps consumed, so text that came before
    // the call counts.
    return changed_.wait_for(lock, timeout, [&] { return received_.find(text) != std::string::npos; });
}

std::string FakeXmppServer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

namespace fake {

// The stream element stays open, because the features and stanzas that follow are its children.
std::string streamHeader(const std::string& id) {
    return "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
           "xmlns:stream='http://etherx.jabber.org/streams' from='localhost' id='" +
           id + "' version='1.0'>";
}

std::string features(const std::string& inner) {
    return "<stream:features>" + inner + "</stream:features>";
}

std::string starttlsFeature() {
    return "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>";
}

std::string mechanismsFeature(const std::vector<std::string>& names) {
    std::string text = "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>";
    for (const std::string& name : names) {
        text += "<mechanism>" + name + "</mechanism>";
    }
    return text + "</mechanisms>";
}

// An empty mechanism list leaves the element out altogether, where mechanismsFeature would give an
// empty one. Without STARTTLS and mechanisms the features element is still sent, with nothing in
// it.
std::string greeting(bool starttls, const std::vector<std::string>& mechanisms, const std::string& id) {
    return streamHeader(id) + features((starttls ? starttlsFeature() : "") +
                                       (mechanisms.empty() ? "" : mechanismsFeature(mechanisms)));
}

}  // namespace fake

}  // namespace testservers
