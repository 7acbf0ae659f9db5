/*
 * Keeps a started flag, an optional logger and host and port pairs for STUN and TURN servers. The
 * logger is made with the context but gets its socket only when Start runs; UseOrMake calls Start
 * for a context that has not been started. The public setters and getters go through setPair and
 * getPair under one mutex, so one call reads a host and port that were set together.
 */
#include "ZConnection.h"

#include "ZLogger.h"

#include "base/DebugOutput.h"
#include "base/ZMutexLock.h"

#include <csignal>

ZConnection::ZConnection(bool withLogger, const char* logHost, const char* logPort) {
    if (withLogger) {
        logger_ = std::make_unique<ZLogger>(this, "vandrel-win32", logHost, logPort);
    }
    // A peer that closes its end must show up as a failed write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

// Defined here because unique_ptr needs the complete ZLogger to delete it, and the header only
// declares that class.
ZConnection::~ZConnection() = default;

ZConnection* ZConnection::UseOrMake(ZConnection* given, std::unique_ptr<ZConnection>* own,
                                    const char* notice) {
    ZConnection* connection = given;
    if (connection == nullptr) {
        OutputDebugText(notice);
        *own = std::make_unique<ZConnection>(false);
        connection = own->get();
    }
    if (!connection->IsStarted()) {
        connection->Start();
    }
    return connection;
}

int ZConnection::Start() {
    // The flag goes up before the logger starts: StartLogging may make a UDPSocket on this
    // context, and that starts a context not yet started, so the reverse order would lead back
    // into Start.
    started_.store(1);
    if (logger_) {
        logger_->StartLogging(this);
    }
    return 0;
}

void ZConnection::setPair(ServerPair& pair, const ZString& host, const ZString& port) {
    serversMutex_.Lock();
    ZMutexLock hold(&serversMutex_);
    pair.host = host;
    pair.port = port;
}

void ZConnection::getPair(const ServerPair& pair, ZString* host, ZString* port) const {
    serversMutex_.Lock();
    ZMutexLock hold(&serversMutex_);
    // Either out may be null when the caller wants only the other half.
    if (host != nullptr) {
        *host = pair.host;
    }
    if (port != nullptr) {
        *port = pair.port;
    }
}

void ZConnection::SetSTUNServer(const ZString& host, const ZString& port) {
    setPair(stun_, host, port);
}

void ZConnection::SetSTUNServer2(const ZString& host, const ZString& port) {
    setPair(stun2_, host, port);
}

void ZConnection::SetTURNServer(const ZString& host, const ZString& port) {
    setPair(turn_, host, port);
}

void ZConnection::SetTURNServer2(const ZString& host, const ZString& port) {
    setPair(turn2_, host, port);
}

void ZConnection::GetSTUNServer(ZString* host, ZString* port) const {
    getPair(stun_, host, port);
}

void ZConnection::GetSTUNServer2(ZString* host, ZString* port) const {
    getPair(stun2_, host, port);
}

void ZConnection::GetTURNServer(ZString* host, ZString* port) const {
    getPair(turn_, host, port);
}

void ZConnection::GetTURNServer2(ZString* host, ZString* port) const {
    getPair(turn2_, host, port);
}
