/*
 * Formats log lines into one shared buffer, sends them as syslog datagrams and copies them to the
 * debug output. ZLog finds the logger of a context, LogV formats under the logger's mutex, and
 * send puts the priority, application and the account from setLogContext in front. Until
 * StartLogging has made a socket with a resolved destination, lines reach only the debug output.
 */
#include "ZLogger.h"

#include "UDPSocket.h"
#include "ZConnection.h"

#include "base/DebugOutput.h"
#include "base/ZMutexLock.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex logContextMutex;
quorvalen::String logContextUser;
quorvalen::String logContextAccount;

}  // namespace

namespace quorvalen {

void setLogContext(const String& user, const String& accountLetter) {
    std::lock_guard<std::mutex> hold(logContextMutex);
    logContextUser = user;
    logContextAccount = accountLetter;
}

}  // namespace quorvalen

ZLogger::ZLogger(ZConnection* connection, const char* applicationName, const char* host, const char* port)
    : connection_(connection), applicationName_(applicationName), host_(host), port_(port) {}

ZLogger::~ZLogger() = default;

void ZLogger::StartLogging(ZConnection* connection) {
    mutex_.Lock();
    ZMutexLock hold(&mutex_);
    if (connection != nullptr) {
        connection_ = connection;
    }
    if (socket_ && socket_->HasHandle()) {
        socket_->SetDestination(host_, port_);
    } else {
        socket_ = std::make_unique<UDPSocket>(host_, connection_, port_);
        // A socket whose host did not resolve is kept, and the next start only sets its
        // destination; one without a descriptor is dropped and made anew.
        if (!socket_->HasHandle()) {
            socket_.reset();
        }
    }
    OutputDebugText("StartLogging()\tsyslog facility initialized!");
}

void ZLogger::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}

void ZLogger::LogV(const char* format, va_list args) {
    mutex_.Lock();
    ZMutexLock hold(&mutex_);
    if (std::vsnprintf(message_, sizeof message_, format, args) < 0) {
        message_[0] = '\0';
    }
    send();
    OutputDebugText(message_);
}

void ZLogger::send() {
    if (!socket_ || !socket_->IsReady()) {
        return;
    }
    std::string user;
    std::string account;
    {
        // Copied out so that this mutex, taken inside the logger's own, is not held while the line
        // is formatted and written to the network.
        std::lock_guard<std::mutex> context(logContextMutex);
        user = logContextUser.bytes();
        account = logContextAccount.bytes();
    }
    int n = std::snprintf(datagram_.data, static_cast<size_t>(datagram_.capacity), "<%d> [%s] [%s#%s] %s",
                          priority_, applicationName_.c_str(), user.c_str(), account.c_str(), message_);
    // snprintf returns the length the whole text needs. For "vandrel-win32" with user and account
    // empty the prefix takes 26 bytes, so a message of 1,973 bytes makes 1,999 and goes out, while
    // one of 1,974 is not sent.
    if (n < 0 || n > kLineCapacity - 1) {
        datagram_.length = 0;
        datagram_.data[0] = '\0';
        return;
    }
    datagram_.length = n;
    socket_->Write(&datagram_);
}

void ZLog(ZConnection* connection, const char* format, ...) {
    ZLogger* logger = connection != nullptr ? connection->GetLogger() : nullptr;
    if (logger == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    logger->LogV(format, args);
    va_end(args);
}
