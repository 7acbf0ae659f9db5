#include "SocketConnection.h"

#include "base/ZTime.h"
#include "net/TCPSocket.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quorvalen {

bool SocketConnection::WriteTurn::take(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!free_.wait_for(hold, wait, [this] { return !taken_; })) {
        return false;
    }
    taken_ = true;
    return true;
}

void SocketConnection::WriteTurn::give() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        taken_ = false;
    }
    free_.notify_one();
}

SocketConnection::SocketConnection(ZConnection* network) : network_(network) {}

SocketConnection::~SocketConnection() {
    close();
}

int SocketConnection::connect(const String& host, const String& port, bool tls, const String& expectedName) {
    close();
    if (network_ == nullptr || aborted_) {
        return -1;
    }
    expectedName_ = expectedName.isEmpty() ? host : expectedName;
    auto socket = std::make_unique<TCPSocket>(network_, ZString(host.c_str()), ZString(port.c_str()), tls);
    socket->SetExpectedHostName(ZString(expectedName_.c_str()));
    if (!trustedFingerprint_.isEmpty()) {
        socket->SetTrustedFingerprint(ZString(trustedFingerprint_.c_str()));
    }
    TCPSocket* raw = socket.get();
    {
        // Published before connecting, so an abort reaches a connect or handshake that is still waiting.
        std::lock_guard<std::mutex> hold(socketMutex_);
        socket->SetWriteDeadline(writeDeadline_);
        socket_ = std::move(socket);
    }
    if (aborted_) {
        raw->Abort();
    }
    int result = raw->Connect() == 2 && raw->GetState() != TCPSocket::kFailed ? 0 : -1;
    if (result == 0) {
        raw->SetReadTimeout(kReadTimeoutMicroseconds);
        compressed_ = false;
        if (aborted_) {
            result = -1;
        }
    } else if (tls) {
        result = tlsFailure(*raw);
    }
    if (result != 0) {
        close();
    }
    return result;
}

int SocketConnection::tlsFailure(TCPSocket& socket) {
    std::lock_guard<std::mutex> hold(socketMutex_);
    peerFingerprint_ = String(socket.GetPeerFingerprint().c_str());
    return socket.GetVerifyError().length > 0 ? kUntrustedCertificate : -1;
}

int SocketConnection::read(char* buffer, int offset, int count) {
    // Only the owner's thread reads and only it deletes the socket, so the pointer holds for this call.
    TCPSocket* socket = socket_.get();
    if (socket == nullptr || count <= 0) {
        return -1;
    }
    if (readBuffer_.capacity != count) {
        readBuffer_ = ZString(count);
    }
    for (;;) {
        if (aborted_) {
            return -1;
        }
        int got = compressed_ ? socket->ZLibRead(&readBuffer_) : socket->Read(&readBuffer_);
        if (aborted_) {
            return -1;
        }
        if (got < 0) {
            return got;
        }
        if (got > 0) {
            std::memcpy(buffer + offset, readBuffer_.data, static_cast<size_t>(got));
            return got;
        }
        // 0: the read time-out passed, or inflating has produced nothing yet.
    }
}

int SocketConnection::write(const char* buffer, int offset, int count) {
    std::chrono::milliseconds wait(kWriteLockWaitMs);
    {
        std::lock_guard<std::mutex> hold(socketMutex_);
        if (writeDeadline_ != 0) {
            const uint64_t now = ZTime::Microseconds();
            const auto left = std::chrono::milliseconds(
                writeDeadline_ > now ? static_cast<long long>((writeDeadline_ - now + 999) / 1000) : 0);
            wait = std::min(wait, left);
        }
    }
    Writing writing(writeTurn_, wait);
    if (!writing.held()) {
        return -1;
    }
    // The owner's thread may be publishing a new socket this very moment (a stop's closing text can meet a
    // connect); the turn held keeps whichever one is read here from being deleted during the write.
    TCPSocket* socket;
    {
        std::lock_guard<std::mutex> hold(socketMutex_);
        socket = socket_.get();
    }
    if (socket == nullptr) {
        return -1;
    }
    ZString bytes(buffer + offset, count);
    return compressed_ ? socket->ZLibWrite(&bytes) : socket->Write(&bytes);
}

void SocketConnection::close() {
    std::unique_ptr<TCPSocket> gone;
    {
        // Waits for a running write without a bound: only the owner's thread closes, after an abort has
        // cut every write short.
        Writing writing(writeTurn_, std::chrono::hours(24));
        std::lock_guard<std::mutex> hold(socketMutex_);
        gone = std::move(socket_);
        compressed_ = false;
    }
}

void SocketConnection::abort() {
    aborted_ = true;
    std::lock_guard<std::mutex> hold(socketMutex_);
    if (socket_) {
        socket_->Abort();
    }
}

void SocketConnection::limitWrites(std::chrono::steady_clock::time_point deadline) {
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(deadline.time_since_epoch());
    const uint64_t microseconds = since.count() > 0 ? static_cast<uint64_t>(since.count()) : 1;
    std::lock_guard<std::mutex> hold(socketMutex_);
    if (writeDeadline_ == 0 || microseconds < writeDeadline_) {
        writeDeadline_ = microseconds;
    }
    if (socket_) {
        socket_->SetWriteDeadline(writeDeadline_);
    }
}

int SocketConnection::startCompression() {
    Writing writing(writeTurn_, std::chrono::milliseconds(kWriteLockWaitMs));
    if (!writing.held() || !socket_ || socket_->ZLibInit() != 0) {
        return -1;
    }
    compressed_ = true;
    return 0;
}

int SocketConnection::startTls() {
    // Not under the write lock: nothing else writes during negotiation except the closing text of a stop,
    // which must not wait for a handshake (the abort right after it ends the handshake).
    if (!socket_ || aborted_) {
        return -1;
    }
    if (socket_->StartSSL() == 1) {
        std::lock_guard<std::mutex> hold(socketMutex_);
        peerFingerprint_ = String(socket_->GetPeerFingerprint().c_str());
        return 0;
    }
    return tlsFailure(*socket_);
}

bool SocketConnection::isEncrypted() const {
    std::lock_guard<std::mutex> hold(socketMutex_);
    return socket_ && socket_->IsTls();
}

String SocketConnection::peerFingerprint() const {
    std::lock_guard<std::mutex> hold(socketMutex_);
    return peerFingerprint_;
}

}  // namespace quorvalen
