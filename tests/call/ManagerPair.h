#pragma once

#include "FakeVandrelMedia.h"
#include "ManualVandrelClock.h"

#include "call/VandrelCallback.h"
#include "call/VandrelContext.h"
#include "call/VandrelManager.h"
#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Waits (bounded) until the predicate holds.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/// One IQ between the two engines as the XMPP servers would carry it.
struct PairStanza {
    enum Kind { Set, Result, Error };
    Kind kind = Set;
    std::string from;
    std::string to;
    std::string id;
    std::string text;  ///< the session element (Set) or the error condition (Error)
};

/// What one end's callback saw, as lines ("incoming 88812345678 alice@example.org/a", "result iq1 bob@..",
/// "error iq3 mallory@.. item-not-found", "released 888.. 1 0"), and the stanzas it asked to send.
class PairEnd : public VandrelCallback {
public:
    using Sender = std::function<void(PairStanza)>;
    PairEnd(std::string jid, Sender sender) : jid_(std::move(jid)), sender_(std::move(sender)) {}

    void OnIncomingCall(const ZString& id, const ZString& peer) override { note("incoming", id, peer); }
    void OnIncomingVideoCall(const ZString& id, const ZString& peer) override {
        note("incoming-video", id, peer);
    }
    void OnIncomingAccepted(const ZString& id, const ZString& peer) override {
        note("incoming-accepted", id, peer);
    }
    void OnOutgoingAccepted(const ZString& id, const ZString& peer) override {
        note("outgoing-accepted", id, peer);
    }
    void OnOutgoingCall(const ZString& id, const ZString& peer) override { note("outgoing", id, peer); }
    void OnOutgoingVideoCall(const ZString& id, const ZString& peer) override {
        note("outgoing-video", id, peer);
    }
    void OnIncomingEstablished(const ZString& id, const ZString& peer) override {
        note("in-established", id, peer);
    }
    void OnOutgoingEstablished(const ZString& id, const ZString& peer) override {
        note("out-established", id, peer);
    }
    void OnReleasedCall(const ZString& id, const ZString&, int reason, int duration) override {
        add("released " + std::string(id.c_str()) + " " + std::to_string(reason) + " " +
            std::to_string(duration));
    }
    void OnUnused9(const ZString&) override {}
    void OnUnused10(const ZString&) override {}
    void OnUnused11(const ZString&, const ZString&) override {}
    void OnVideoError(const ZString&, int, int) override {}
    void DoIqSendResult(const ZString& iqId, const ZString& to) override {
        add("result " + std::string(iqId.c_str()) + " " + to.c_str());
        sender_({PairStanza::Result, jid_, to.c_str(), iqId.c_str(), ""});
    }
    void DoIqSendSet(const ZString& to, const ZString& stanza) override {
        std::string id;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            id = "iq" + std::to_string(++nextId_);
            sets_.push_back(stanza.c_str());
        }
        sender_({PairStanza::Set, jid_, to.c_str(), id, stanza.c_str()});
    }
    void DoIqSendError(const ZString& iqId, const ZString& to, const ZString& condition) override {
        add("error " + std::string(iqId.c_str()) + " " + to.c_str() + " " + condition.c_str());
        sender_({PairStanza::Error, jid_, to.c_str(), iqId.c_str(), condition.c_str()});
    }
    ZString GetJid() override { return jid_.c_str(); }
    ZConnection* GetConnection() override { return nullptr; }

    const std::string& jid() const { return jid_; }
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    /// Session elements this end sent.
    std::vector<std::string> sets() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sets_;
    }
    /// The first line starting with the prefix, waited for (bounded); "" when none came.
    std::string waitLine(const std::string& prefix,
                         std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::string found;
        changed_.wait_for(lock, bound, [&] {
            for (const std::string& line : lines_) {
                if (line.rfind(prefix, 0) == 0) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    bool hasLine(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

private:
    void note(const char* what, const ZString& id, const ZString& peer) {
        add(std::string(what) + " " + id.c_str() + " " + peer.c_str());
    }
    void add(std::string line) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(std::move(line));
        }
        changed_.notify_all();
    }
    const std::string jid_;
    Sender sender_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<std::string> sets_;
    int nextId_ = 0;
};

/// Two engines in one process, A on 127.0.0.2 and B on 127.0.0.3, sharing a manual clock. A carrier
/// thread stands in for the XMPP servers: it hands each IQ set to the addressed manager's `OnSession`
/// (by bare JID), after the filter, which may drop a stanza (false) or rewrite it. Answers (results and
/// errors) are only recorded by their senders. `inject` plays a third party.
class ManagerPair : public ::testing::Test {
protected:
    static constexpr const char* kAlice = "alice@example.org/a";
    static constexpr const char* kBob = "bob@example.org/b";

    ManagerPair() : ManagerPair(0) {}
    /// logPort: when not 0, both engines' log lines go as syslog datagrams to 127.0.0.1 on that port.
    explicit ManagerPair(int logPort)
        : connection(logPort != 0, "127.0.0.1", std::to_string(logPort).c_str()) {
        if (logPort != 0) {
            connection.Start();
        }
        setUp(contextA, "127.0.0.2");
        setUp(contextB, "127.0.0.3");
        carrier = std::thread([this] { carry(); });
        a = std::make_unique<VandrelManager>(contextA, &endA);
        b = std::make_unique<VandrelManager>(contextB, &endB);
    }
    ~ManagerPair() override {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            stopping = true;
        }
        queueWake.notify_all();
        carrier.join();
        a.reset();
        b.reset();
    }

    void setUp(VandrelContext& context, const std::string& address) {
        context.SetClock(&clock);
        context.SetMediaFactory(&media);
        context.SetScrambledServers(false);
        context.SetBindAddress(address);
        context.SetAddressSource([address] { return std::vector<std::string>{address}; });
    }

    /// Queues a stanza as if the servers had routed it.
    void inject(PairStanza stanza) {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            queue.push_back(std::move(stanza));
        }
        queueWake.notify_all();
    }
    /// Sends a session element from `from` to B (or A) with the given IQ id.
    void sendTo(const char* to, const char* from, const std::string& id, const std::string& text) {
        inject({PairStanza::Set, from, to, id, text});
    }

    void setFilter(std::function<bool(PairStanza&)> f) {
        std::lock_guard<std::mutex> lock(queueMutex);
        filter = std::move(f);
    }

    /// A places an audio call to B; B's incoming line ("incoming <id> <peer>") and the session id.
    std::string callBob(std::string* sessionId) {
        const ZString peer(kBob);
        const ZString codec("");
        EXPECT_NE(a->Call_S60(&peer, &codec), nullptr);
        const std::string line = endB.waitLine("incoming ");
        if (sessionId != nullptr && line.size() > 9) {
            *sessionId = line.substr(9, line.find(' ', 9) - 9);
        }
        return line;
    }

    static std::string bare(const std::string& jid) { return jid.substr(0, jid.find('/')); }

    /// Destroys one engine while the carrier hands it nothing (it may be delivering to it right now).
    void drop(std::unique_ptr<VandrelManager>& end) {
        std::lock_guard<std::mutex> lock(deliverMutex);
        end.reset();
    }

    ManualVandrelClock clock;
    FakeVandrelMediaFactory media;
    ZConnection connection;
    PairEnd endA{kAlice, [this](PairStanza s) { inject(std::move(s)); }};
    PairEnd endB{kBob, [this](PairStanza s) { inject(std::move(s)); }};
    VandrelContext contextA{&connection};
    VandrelContext contextB{&connection};
    std::unique_ptr<VandrelManager> a;
    std::unique_ptr<VandrelManager> b;

private:
    void carry() {
        std::unique_lock<std::mutex> lock(queueMutex);
        for (;;) {
            queueWake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) {
                return;
            }
            PairStanza stanza = std::move(queue.front());
            queue.pop_front();
            const auto pass = filter;
            lock.unlock();
            if ((!pass || pass(stanza)) && stanza.kind == PairStanza::Set) {
                std::lock_guard<std::mutex> deliver(deliverMutex);
                VandrelManager* target = bare(stanza.to) == bare(kAlice) ? a.get()
                                         : bare(stanza.to) == bare(kBob) ? b.get()
                                                                         : nullptr;
                if (target != nullptr) {
                    target->OnSession(ZString(stanza.text.data(), static_cast<int>(stanza.text.size())),
                                      stanza.id.c_str(), stanza.from.c_str(), stanza.to.c_str());
                }
            }
            lock.lock();
        }
    }

    std::mutex deliverMutex;  // held while the carrier hands a stanza to an engine
    std::mutex queueMutex;
    std::condition_variable queueWake;
    std::deque<PairStanza> queue;
    std::function<bool(PairStanza&)> filter;
    bool stopping = false;
    std::thread carrier;
};
