#pragma once

#include "base/String.h"
#include "base/ZMutex.h"
#include "base/ZString.h"

#include <cstdarg>
#include <memory>

class ZConnection;
class UDPSocket;

/// The remote syslog logger: every diagnostic line of the network and call code goes out as one UDP
/// datagram "<135> [app] [user#a] message" to the log host, and is mirrored to the debug output.
///
/// Threads: any thread may log; one line at a time is formatted and sent under the logger's mutex, which a
/// caller takes last, after its own locks. `StartLogging` re-resolves the log host under the same mutex, so
/// it may run while other threads log. Secrets never go into a line.
class ZLogger {
public:
    static constexpr int kLineCapacity = 2000;

    ZLogger(ZConnection* connection, const char* applicationName, const char* host, const char* port);
    ~ZLogger();
    ZLogger(const ZLogger&) = delete;
    ZLogger& operator=(const ZLogger&) = delete;

    /// Replaces the context when one is given, then makes the datagram socket to the log host on first
    /// use or points the existing one at the host resolved anew. A host that does not resolve leaves the
    /// logger silent on the wire until the next start; lines still reach the debug output.
    void StartLogging(ZConnection* connection);
    /// Formats one line (cut to 2,000 bytes), sends it and mirrors it to the debug output.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogV(const char* format, va_list args);

    int priority() const { return priority_; }

private:
    /// Sends the current line; a datagram longer than 1,999 bytes is not sent at all. Under the mutex.
    void send();

    ZConnection* connection_;
    std::unique_ptr<UDPSocket> socket_;
    ZString applicationName_;
    ZString host_;
    ZString port_;
    ZMutex mutex_;
    int priority_ = 135;
    char message_[kLineCapacity] = {};
    ZString datagram_{kLineCapacity};
};

/// Writes one log line through the context's logger; without a context or a logger the line is dropped,
/// debug output included.
void ZLog(ZConnection* connection, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace quorvalen {

/// The account a log line is about: its login name and the lower-case first letter of its account type.
/// Set by the application each time it starts a connection; both are empty before the first one.
void setLogContext(const String& user, const String& accountLetter);

}  // namespace quorvalen
