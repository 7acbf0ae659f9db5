#pragma once

#include "base/ZMutex.h"
#include "base/ZString.h"

#include <atomic>
#include <memory>

class AbortSignal;
class ZLogger;

/// The network context of the process: the STUN and TURN servers the call engine uses, the optional
/// remote syslog logger, the relay probe and the DNS SRV resolver. The application makes one at start-up
/// and hands it to every socket; a socket given none makes a private one without a logger.
///
/// Threads: the server pairs are guarded (the UI thread writes them while session threads read copies);
/// `Start` may run on any thread, also while other threads log.
class ZConnection {
public:
    /// Where log lines go when nothing else is configured; a deployment sets the real log host.
    static constexpr const char* kDefaultLogHost = "log.quorvalen.example";
    static constexpr const char* kDefaultLogPort = "514";

    /// withLogger makes the remote syslog logger (application name "vandrel-win32") for the log host and
    /// port. Also makes the process ignore SIGPIPE, so a write to a closed socket is an error result.
    explicit ZConnection(bool withLogger, const char* logHost = kDefaultLogHost,
                         const char* logPort = kDefaultLogPort);
    ~ZConnection();
    ZConnection(const ZConnection&) = delete;
    ZConnection& operator=(const ZConnection&) = delete;

    /// The context a socket works on: the given one, else a private one without a logger that `own`
    /// keeps (the notice goes to the debug output). Either way it is started.
    static ZConnection* UseOrMake(ZConnection* given, std::unique_ptr<ZConnection>* own, const char* notice);

    /// Marks the context started and (re)starts the logger, which resolves the log host anew. Returns 0.
    int Start();
    bool IsStarted() const { return started_.load() != 0; }
    /// The logger, or null when this context logs nothing. Owned by the context.
    ZLogger* GetLogger() const { return logger_.get(); }

    void SetSTUNServer(const ZString& host, const ZString& port);
    void SetSTUNServer2(const ZString& host, const ZString& port);
    void SetTURNServer(const ZString& host, const ZString& port);
    void SetTURNServer2(const ZString& host, const ZString& port);
    /// Copies of the pairs (empty texts until set).
    void GetSTUNServer(ZString* host, ZString* port) const;
    void GetSTUNServer2(ZString* host, ZString* port) const;
    void GetTURNServer(ZString* host, ZString* port) const;
    void GetTURNServer2(ZString* host, ZString* port) const;

    /// Fires 20 Binding Requests at a STUN or TURN server and reports the share answered (level, percent,
    /// at most 100) and the mean round trip (latency, ms). 1 when at least one answer matched; 0 when none
    /// did (level 0, latency -1); -1 when an argument is null or the socket could not be made (outs
    /// untouched). Blocks the caller for 0.2 s to a few seconds. Restarts this context.
    int ProbeSTUN(ZString* host, ZString* port, int* level, int* latency);

    /// Looks up the SRV record of a name ("_xmpp-client._tcp." + domain) with the DNS server and returns
    /// the chosen target (lowest priority, then by weight, RFC 2782) as host and decimal port; records whose
    /// target holds anything but letters, digits, hyphens and dots are skipped. 0 on success (the outs
    /// written only then); a positive system error code when no DNS server is known; the server's response
    /// code 1..15 when it reports an error; -1 when the query cannot be sent, a receive fails, the name has
    /// no usable SRV record (answered at once) or no answer came in three tries of 3 s each, counted from
    /// the query whatever else arrives; -3 for a malformed question section; -4 for a malformed answer
    /// section. Blocks the caller for at most about 9 s; raising the abort signal (when given) ends the
    /// look-up at once with -1.
    int ResolvSRV(const ZString& name, ZString* host, ZString* port, const AbortSignal* abort = nullptr);
    /// The DNS server ResolvSRV asks instead of the first nameserver of /etc/resolv.conf; an empty address
    /// goes back to that. The port defaults to 53.
    void SetDnsServer(const ZString& address, const ZString& port);

private:
    /// The DNS server to ask: 0, or a positive error code when none is configured.
    int dnsServer(ZString* address, ZString* port) const;

    struct ServerPair {
        ZString host{128};
        ZString port{128};
    };
    void setPair(ServerPair& pair, const ZString& host, const ZString& port);
    void getPair(const ServerPair& pair, ZString* host, ZString* port) const;

    std::atomic<int> started_{0};
    mutable ZMutex serversMutex_;
    ServerPair stun_;
    ServerPair stun2_;
    ServerPair turn_;
    ServerPair turn2_;
    ServerPair dns_;
    std::unique_ptr<ZLogger> logger_;
};
