/*
 * Drives connection control through sign-ins, failures, reconnect waits, address-list fetches and
 * log-offs without a network. A test calls the onXmpp slots in the engine's place; these only
 * queue their work, which run() or the event loop then carries out on the test's thread. Reconnect
 * time comes from a manual clock that both fires the timers and answers the control's clock calls.
 * The fake connector keeps the attempts with their settings, so a test can count them and read
 * where they would have connected. Address lists are read on real worker threads, which a mutex
 * and a condition variable can hold back, and their finds return through the queue.
 */
#include "support/StringPrinter.h"

#include "app/CallQueue.h"
#include "app/ConnectionControl.h"
#include "app/ConnectionFakes.h"
#include "app/WorkerList.h"
#include "data/AddressListUrls.h"
#include "data/ServerAddressList.h"
#include "data/Settings.h"
#include "data/TempConfigFolder.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/ManualTimerSource.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/FastXmppNullListener.h"

#include "support/EventLoopSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

/// Connection control with recording fakes around it, a manual clock that drives the timers, and a data
/// folder of its own for the server-address list.
class ConnectionControlTest : public ::testing::Test {
protected:
    ConnectionControlTest() {
        auto source = std::make_unique<ManualTimerSource>();
        // The registry takes ownership of the source on the next line, so the plain pointer is
        // taken before the move and stays good as long as timers_ lives.
        clock_ = source.get();
        timers_ = std::make_unique<CommonTimerRegistry>(std::move(source));
        reconnectTimer_ = std::make_unique<CommonTimer>(*timers_);
        settings_.account = u"Jabber";
        settings_.username = u"alice@example.test";
        settings_.password = u"secret";
        saveIpList({}, 0, true);  // the lists are process-wide: start each test empty
        setUrlList({});
        ConnectionServices services;
        services.queue = &queue_;
        services.timers = timers_.get();
        services.settings = &settings_;
        services.langString = [](int n) {
            static const std::map<int, const char16_t*> texts = {{212, u"Wrong password or username!"},
                                                                 {109, u"Sign In"}};
            auto found = texts.find(n);
            return found == texts.end() ? String() : String(found->second);
        };
        // Replaces chance with pick_, falling back to 0 when it is outside the bound. With pick_
        // at 0 the first address of a list is chosen, which the tests rely on.
        services.randomBelow = [this](uint32_t bound) { return pick_ < bound ? pick_ : 0; };
        // Reads the same milliseconds that drive the timers, so advance() moves both the waits and
        // the measured length of a session.
        services.clock = [this] {
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock_->now()));
        };
        services.connector = &connector_;
        services.dialogs = &dialogs_;
        // The comma expression counts the save and then returns 0 as the result.
        services.saveSettings = [this] { return ++saves_, 0; };
        services.workers = &workers_;
        // Called on a worker thread, unlike the other services here, so scriptedFetch() locks what
        // it shares with the test.
        services.fetchAddressList = [this](const String& url, Vector<QuorvalenIp>& out) {
            return scriptedFetch(url, out);
        };
        services_ = services;
        control_ =
            std::make_unique<ConnectionControl>(services, host_, contacts_, listener_, *reconnectTimer_);
        control_->setLoginPanel(&panel_);
    }
    ~ConnectionControlTest() override {
        // A worker held in scriptedFetch() would otherwise never return. The fetches are let go
        // before the control is destroyed.
        releaseFetches();
        control_.reset();
    }

    /// Connection control made again without an address-list fetch.
    void remakeWithoutFetch() {
        // Works on a copy, so services_ keeps its fetch function. The new control is built before
        // the assignment destroys the old one, so call this before a connection is started.
        ConnectionServices services = services_;
        services.fetchAddressList = nullptr;
        control_ =
            std::make_unique<ConnectionControl>(services, host_, contacts_, listener_, *reconnectTimer_);
    }
    /// The address-list worker's stand-in (its thread): the scripted reply of the URL, once the test lets
    /// fetches through.
    int scriptedFetch(const String& url, Vector<QuorvalenIp>& out) {
        std::unique_lock<std::mutex> lock(fetchMutex_);
        // Counted before the wait, so waitForFetches() can see a fetch that has begun but is still
        // held.
        ++fetches_;
        fetchChanged_.notify_all();
        // The wait gives up the mutex while it sleeps, which lets the test read the count or open
        // the fetches in the meantime.
        fetchChanged_.wait(lock, [this] { return fetchesOpen_; });
        // Tests write replies_ without the lock, so it must be filled before the fetch that reads
        // it is started.
        const auto reply = replies_.find(url);
        if (reply == replies_.end()) {
            // An unknown URL is a failed fetch. A known URL with an empty list returns 0 instead,
            // so the two cases can be told apart.
            return -1;
        }
        out = reply->second;
        return 0;
    }
    void holdFetches() {
        std::lock_guard<std::mutex> lock(fetchMutex_);
        // Stops fetches at their wait from now on; one that has already passed it goes on to its
        // reply.
        fetchesOpen_ = false;
    }
    void releaseFetches() {
        std::lock_guard<std::mutex> lock(fetchMutex_);
        fetchesOpen_ = true;
        fetchChanged_.notify_all();
    }
    /// Waits until that many fetches have begun.
    bool waitForFetches(int count) {
        std::unique_lock<std::mutex> lock(fetchMutex_);
        // The ten seconds are real time, not clock_ time, and only bound a failing test. The count
        // covers the whole test and is not reset between sign-ins.
        return fetchChanged_.wait_for(lock, 10s, [&] { return fetches_ >= count; });
    }
    int fetches() {
        std::lock_guard<std::mutex> lock(fetchMutex_);
        return fetches_;
    }
    /// Lets every address-list worker end, then runs what they posted.
    bool finishWorkers() {
        // Events are processed while the workers are reaped, so something they posted may already
        // run here; the run() below takes what is left, even if the limit was reached.
        const bool ended = testsupport::processEventsUntil([this] {
            workers_.reapWorkers();
            return workers_.size() == 0;
        });
        run();
        return ended;
    }

    void run() { queue_.runPending(); }
    /// The socket of the current attempt could not be opened.
    void failSocket() {
        // Both reports are queued before either is handled, so the control meets them in one pass
        // in this order.
        control_->onXmppOpenConnectionFailed();
        control_->onXmppError(-1);
        run();
    }
    // Queues the whole sign-in and handles it in one pass. The tests that look at the states in
    // between call the slots one by one.
    void signInFully() {
        control_->onXmppOpenConnection();
        control_->onXmppConnect();
        control_->onXmppReady();
        run();
    }
    std::size_t attempts() const { return connector_.attempts.size(); }

    TempConfigFolder folder_;
    CallQueue queue_;
    // Owned by the registry in timers_.
    ManualTimerSource* clock_ = nullptr;
    std::unique_ptr<CommonTimerRegistry> timers_;
    std::unique_ptr<CommonTimer> reconnectTimer_;
    Settings settings_;
    FakeConnector connector_;
    RecordingHost host_;
    FakeLoginPanel panel_;
    ScriptedDialogs dialogs_;
    ContactMap contacts_;
    FastXmppNullListener listener_;
    uint32_t pick_ = 0;
    int saves_ = 0;
    // Guards fetches_ and fetchesOpen_, which the workers and the test both use.
    std::mutex fetchMutex_;
    std::condition_variable fetchChanged_;
    int fetches_ = 0;
    // Open from the start, so only a test that calls holdFetches() has to release them.
    bool fetchesOpen_ = true;
    /// URL to the addresses its page names; URLs not here fail.
    std::map<String, Vector<QuorvalenIp>> replies_;
    // Kept so that remakeWithoutFetch() can build a second control from the same services.
    ConnectionServices services_;
    WorkerList workers_;
    // Declared last, so it is destroyed before the workers, timers, listener and fakes it refers
    // to.
    std::unique_ptr<ConnectionControl> control_;
};

TEST_F(ConnectionControlTest, SocketFailuresWaitLongerEachTime) {
    control_->startConnection();
    ASSERT_EQ(attempts(), 1u);
    // The wait after the first to the sixth failure in a row, in seconds.
    const int waits[] = {0, 10, 20, 40, 60, 120};
    for (int wait : waits) {
        const std::size_t before = attempts();
        failSocket();
        EXPECT_EQ(control_->reconnectDelay(), wait);
        EXPECT_EQ(control_->connectionState(), ConnectionControl::kConnecting);
        // With no wait the new attempt is already made inside failSocket(), so the clock is not
        // moved.
        if (wait == 0) {
            EXPECT_EQ(attempts(), before + 1);
            continue;
        }
        EXPECT_EQ(attempts(), before);
        EXPECT_EQ(control_->reconnectSecondsLeft(), wait);
        // Stops one millisecond short to pin the exact moment: for a wait of 10 nothing happens at
        // 9999 ms, and the last millisecond starts the attempt.
        clock_->advance(wait * 1000 - 1);
        EXPECT_EQ(attempts(), before) << "waited " << wait;
        clock_->advance(1);
        EXPECT_EQ(attempts(), before + 1) << "waited " << wait;
    }
    // Every retired attempt was detached before it was closed.
    for (std::size_t i = 0; i + 1 < attempts(); ++i) {
        // The loop leaves out the last attempt, which is still the current one and keeps its
        // listener.
        EXPECT_TRUE(connector_.attempts[i].connection->stopped);
        EXPECT_EQ(connector_.attempts[i].connection->listener, nullptr);
    }
}

TEST_F(ConnectionControlTest, DelayTableEndsAtFifteenMinutes) {
    // Pairs of failure count and seconds. The wait stops growing at ten failures, so 40 gives 900
    // just as 10 does.
    const int table[][2] = {{0, 0}, {1, 0}, {2, 10}, {5, 60}, {6, 120}, {9, 600}, {10, 900}, {40, 900}};
    for (const auto& [count, seconds] : table) {
        EXPECT_EQ(ConnectionControl::reconnectDelayFor(count), seconds) << count;
    }
}

// A stream error, a TLS failure or two clients fighting over one resource: the socket opens each time, yet
// the session never lasts. Such endings count too, or the client would reconnect at once for ever.
TEST_F(ConnectionControlTest, SessionsThatEndSoonCountAndOnesThatLastedReset) {
    control_->startConnection();
    signInFully();
    // Five seconds of being ready are too short to clear the count, so this loss becomes failure
    // number one, which has no wait.
    clock_->advance(5000);
    control_->onXmppError(-1);
    run();
    EXPECT_EQ(control_->connectAttempts(), 1);
    EXPECT_EQ(attempts(), 2u);  // at once: the first ending
    // This attempt opens its stream but never gets ready. It is failure number two, and the table
    // gives that one ten seconds.
    control_->onXmppOpenConnection();
    run();
    control_->onXmppError(-1);  // a stream error right after the stream opened
    run();
    EXPECT_EQ(control_->connectAttempts(), 2);
    EXPECT_EQ(attempts(), 2u);
    EXPECT_EQ(control_->reconnectDelay(), 10);
    clock_->advance(10000);
    ASSERT_EQ(attempts(), 3u);

    // A session that stayed ready for a minute resets the count: its loss reconnects at once.
    signInFully();
    // Exactly 60000 ms is already enough. The count falls from 2 to 0, and the loss itself is not
    // counted either.
    clock_->advance(60000);
    control_->onXmppError(-1);
    run();
    EXPECT_EQ(control_->connectAttempts(), 0);
    EXPECT_EQ(attempts(), 4u);
}

TEST_F(ConnectionControlTest, OwnServiceTriesTheOtherAddressAtOnceAndCountsTheLast) {
    settings_.account = u"Quorvalen";
    // Two addresses are needed to show both cases: a failure with another address left, and a
    // failure of the last one.
    saveIpList({{u"10.0.0.1", u"5222"}, {u"10.0.0.2", u"5223"}}, 1, true);
    control_->startConnection();
    ASSERT_EQ(attempts(), 1u);
    EXPECT_EQ(connector_.attempts[0].settings.connectHost, String(u"10.0.0.1"));
    EXPECT_EQ(connector_.attempts[0].encryption, String(u"ssl_always"));

    // The failed address leaves the list and the other is tried at once. The count stays at 0,
    // because the service as a whole has not failed yet.
    failSocket();
    ASSERT_EQ(attempts(), 2u);
    EXPECT_EQ(control_->connectAttempts(), 0);
    EXPECT_EQ(connector_.attempts[1].settings.connectHost, String(u"10.0.0.2"));
    EXPECT_EQ(connector_.attempts[1].settings.connectPort, String(u"5223"));
    EXPECT_EQ(getIpList().size(), 1u);

    // The last address: counted, and the next connect fetches the list again.
    setUrlList({u"https://lists.example.test/servers"});
    replies_[u"https://lists.example.test/servers"] = {{u"10.0.0.3", u"5222"}};
    // Held so that the emptied list can be checked before the worker's find fills it again.
    holdFetches();
    failSocket();
    // Only now is a failure counted. As the first one it has no wait, so the fetch starts straight
    // away.
    EXPECT_EQ(control_->connectAttempts(), 1);
    EXPECT_TRUE(getIpList().empty());
    ASSERT_TRUE(waitForFetches(1));
    // No connection is tried while the fetch is still out, since there is no address to use.
    EXPECT_EQ(attempts(), 2u);
    releaseFetches();
    // The worker's find comes back through the queue, so the events have to be processed before
    // the third attempt appears.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return attempts() == 3u; }));
    EXPECT_EQ(connector_.attempts[2].settings.connectHost, String(u"10.0.0.3"));
    EXPECT_EQ(getIpList(), (Vector<QuorvalenIp>{{u"10.0.0.3", u"5222"}}));
}

TEST_F(ConnectionControlTest, OwnServiceWithoutAnyAddressWaitsByTheTable) {
    settings_.account = u"Quorvalen";
    remakeWithoutFetch();  // no fetch could start: as one that found nothing
    control_->startConnection();
    EXPECT_EQ(attempts(), 0u);
    // Handles the first failure and retries. The retry fails too, but its failure is queued for
    // the next run(), so the count is exactly 1 here.
    run();
    EXPECT_EQ(control_->connectAttempts(), 1);
    run();
    // The first failure retries at once, which fails the same way; the second waits.
    EXPECT_EQ(control_->connectAttempts(), 2);
    EXPECT_TRUE(control_->reconnectPending());
    EXPECT_EQ(control_->reconnectDelay(), 10);
    // Both failures happened before a connection could be made, so the connector was not used, yet
    // they count like failed sockets.
    EXPECT_EQ(attempts(), 0u);
}

// The worker only fetches; what it found is stored, merged and counted on the UI thread.
TEST_F(ConnectionControlTest, AddressListsFromTheWorkerAreMergedInOrderThenConnected) {
    settings_.account = u"Quorvalen";
    const String failing = u"https://a.example.test/list";
    const String first = u"https://b.example.test/list";
    const String known = u"https://c.example.test/list";
    const String empty = u"https://d.example.test/list";
    // The order matters: a failed list comes first to show that the later ones are still read, and
    // the empty one must not clear what was found before it.
    setUrlList({failing, first, known, empty});
    replies_[first] = {{u"192.0.2.10", u"5223"}, {u"192.0.2.11", u"443"}};
    replies_[known] = {{u"192.0.2.11", u"443"}};  // nothing new: not stored again
    replies_[empty] = {};
    control_->startConnection();
    EXPECT_EQ(attempts(), 0u);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return attempts() == 1u; }));
    // One fetch for each of the four URLs, including those after the failure.
    EXPECT_EQ(fetches(), 4);
    // The address on port 443 is named by two lists but stored once, and the order is that of the
    // lists.
    const Vector<QuorvalenIp> stored = {{u"192.0.2.10", u"5223"}, {u"192.0.2.11", u"443"}};
    EXPECT_EQ(getIpList(), stored);
    EXPECT_EQ(control_->fetchedAddresses, stored);
    // pick_ is 0, so the first stored address is used.
    EXPECT_EQ(connector_.attempts[0].settings.connectHost, String(u"192.0.2.10"));
    EXPECT_EQ(connector_.attempts[0].settings.connectPort, String(u"5223"));
    // One failed list among others is not a failed attempt as long as some address was found.
    EXPECT_EQ(control_->connectAttempts(), 0);
}

TEST_F(ConnectionControlTest, AddressListsNamingNothingCountAnAttemptAndWaitByTheTable) {
    settings_.account = u"Quorvalen";
    setUrlList({u"https://a.example.test/list", u"https://b.example.test/list"});
    // The first list answers with nothing, and the second has no reply and fails. Together they
    // must count as a single failure.
    replies_[u"https://a.example.test/list"] = {};
    control_->startConnection();
    // The first failure fetches again at once, the second waits ten seconds.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return control_->connectAttempts() == 2; }));
    EXPECT_TRUE(control_->reconnectPending());
    EXPECT_EQ(control_->reconnectDelay(), 10);
    // Two URLs read in two rounds. The third round would start only after the ten seconds, and the
    // clock is not moved.
    EXPECT_EQ(fetches(), 4);
    EXPECT_EQ(attempts(), 0u);
    EXPECT_TRUE(getIpList().empty());
}

TEST_F(ConnectionControlTest, AFetchOutlivedByItsSignInStopsAndIsDropped) {
    settings_.account = u"Quorvalen";
    const String url = u"https://a.example.test/list";
    setUrlList({url, u"https://b.example.test/list"});
    replies_[url] = {{u"192.0.2.10", u"5222"}};

    // Log-off while the first URL is read: the worker stops before the second and its find is dropped.
    holdFetches();
    control_->startConnection();
    ASSERT_TRUE(waitForFetches(1));
    // Logging off while the worker is held must not wait for it, as it is released only on the
    // next line.
    control_->logOff();
    releaseFetches();
    ASSERT_TRUE(finishWorkers());
    // The second URL was not read: two would be counted here if the worker had gone on after the
    // log-off.
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(attempts(), 0u);
    EXPECT_TRUE(getIpList().empty());
    EXPECT_EQ(control_->connectionState(), ConnectionControl::kOffline);

    // A new sign-in while the old fetch still runs: only the new fetch's find connects.
    holdFetches();
    control_->startConnection();
    // The count goes on from the first part, so 2 means the second sign-in's fetch has begun and 3
    // the third's.
    ASSERT_TRUE(waitForFetches(2));
    control_->startConnection();
    ASSERT_TRUE(waitForFetches(3));
    releaseFetches();
    ASSERT_TRUE(finishWorkers());
    // Both workers were reading the same URL with the same reply, so a second attempt would show
    // that the old find had been used too.
    EXPECT_EQ(attempts(), 1u);
    EXPECT_EQ(connector_.attempts[0].settings.connectHost, String(u"192.0.2.10"));
}

TEST_F(ConnectionControlTest, UserSetHostIsKeptAndRetriedWithDelay) {
    settings_.account = u"Quorvalen";
    // A host set by the user takes the place of the service's own list, so the list saved below
    // must stay unused.
    settings_.host = u"xmpp.example.test";
    saveIpList({{u"10.0.0.1", u"5222"}, {u"10.0.0.2", u"5222"}}, 1, true);
    control_->startConnection();
    failSocket();
    failSocket();
    // With list addresses, the first failure would have removed one and gone uncounted. Here both
    // stay, and both failures count: the first retries at once, the second waits ten seconds.
    EXPECT_EQ(getIpList().size(), 2u);
    EXPECT_EQ(control_->connectAttempts(), 2);
    EXPECT_EQ(control_->reconnectDelay(), 10);
}

TEST_F(ConnectionControlTest, WrongPasswordLogsOffAndSays) {
    settings_.username = u"alice@example.test";
    control_->startConnection();
    // The panel is locked while a sign-in is under way; the log-off below has to unlock it so the
    // user can try again.
    EXPECT_FALSE(panel_.controlsEnabled);
    control_->onXmppOpenConnection();
    control_->onXmppAuthFailed();
    run();
    EXPECT_EQ(control_->connectionState(), ConnectionControl::kOffline);
    EXPECT_TRUE(control_->loggedOff());
    EXPECT_EQ(panel_.message, String(u"Wrong password or username!"));
    EXPECT_TRUE(panel_.visible);
    EXPECT_TRUE(panel_.controlsEnabled);
    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0].text, String(u"Wrong password or username!"));
    EXPECT_EQ(dialogs_.errors[0].title, String(u"Sign In"));
    EXPECT_TRUE(connector_.last().stopped);
    EXPECT_EQ(host_.trayIcon, ConnectionControl::kTrayIconOffline);
    // The ending that follows changes nothing, and nothing reconnects later.
    control_->onXmppError(-1);
    run();
    // An hour is longer than the largest wait of 900 seconds, so a reconnect timer left running
    // would have fired.
    clock_->advance(3600 * 1000);
    EXPECT_EQ(attempts(), 1u);
    EXPECT_EQ(control_->connectionState(), ConnectionControl::kOffline);
}

TEST_F(ConnectionControlTest, LogOffDuringAPendingReconnectStopsIt) {
    control_->startConnection();
    failSocket();
    // Two failures are needed: the first retries at once, and only the second leaves a ten-second
    // wait to cancel.
    failSocket();
    ASSERT_TRUE(control_->reconnectPending());
    // Taken before the log-off so that the retired connection can still be checked afterwards.
    FakeConnection& old = connector_.last();
    control_->logOff();
    EXPECT_FALSE(control_->reconnectPending());
    EXPECT_EQ(control_->reconnectSecondsLeft(), 0);
    control_->onXmppError(-1);  // late
    run();
    clock_->advance(3600 * 1000);
    // The first attempt and its immediate retry; neither the cancelled timer nor the late error
    // adds a third.
    EXPECT_EQ(attempts(), 2u);
    EXPECT_TRUE(old.stopped);
    EXPECT_EQ(host_.calls.back(), "loggedOff");
}

TEST_F(ConnectionControlTest, ShutDownClosesTheConnectionWithoutTouchingViews) {
    control_->startConnection();
    signInFully();
    // Noted before shutting down, so that a later call to the host shows up as a larger count.
    const std::size_t hostCalls = host_.calls.size();
    FakeConnection& current = connector_.last();
    control_->onXmppError(-1);  // queued before the end
    control_->shutDown();
    // The error queued above is handled only now, after the control has given up its connection,
    // and must neither reconnect nor reach the host.
    run();
    clock_->advance(3600 * 1000);
    EXPECT_TRUE(current.stopped);
    EXPECT_EQ(current.listener, nullptr);
    EXPECT_EQ(control_->connection(), nullptr);
    EXPECT_EQ(host_.calls.size(), hostCalls);
    EXPECT_EQ(attempts(), 1u);
}

// Records an old connection queued before it was replaced must not act on the new one.
TEST_F(ConnectionControlTest, QueuedEventsOfARetiredConnectionAreDropped) {
    control_->startConnection();
    control_->onXmppError(-1);  // queued, not yet run
    // Log-off and new sign-in both come before run(), so the queued error belongs to the first
    // connection while the second is current.
    control_->logOff();
    control_->startConnection();
    run();
    // The two are the calls to startConnection(). If the old error were acted on, there would be a
    // third attempt and a count of 1.
    EXPECT_EQ(attempts(), 2u);
    EXPECT_EQ(control_->connectAttempts(), 0);
    EXPECT_EQ(control_->connectionState(), ConnectionControl::kConnecting);
}

TEST_F(ConnectionControlTest, GoogleTalkAlwaysUsesPort443WithSsl) {
    settings_.account = u"Google Talk";
    // Encryption and port are set to other values on purpose, to show that both are overruled for
    // this account.
    settings_.encryption = u"tls_if_available";
    settings_.port = u"5222";
    control_->startConnection();
    ASSERT_EQ(attempts(), 1u);
    EXPECT_TRUE(control_->isGoogleTalk());
    EXPECT_EQ(connector_.attempts[0].encryption, String(u"ssl_always"));
    EXPECT_EQ(connector_.attempts[0].settings.connectHost, String(u"talk.google.com"));
    EXPECT_EQ(connector_.attempts[0].settings.connectPort, String(u"443"));
}

TEST_F(ConnectionControlTest, JabberKeepsItsEncryptionAndReusesTheResolvedServer) {
    settings_.encryption = u"tls_always";
    control_->startConnection();
    EXPECT_EQ(connector_.attempts[0].encryption, String(u"tls_always"));
    // The first attempt names no connect host. What onXmppSrvResolved() reports is remembered and
    // goes into the next attempt.
    EXPECT_TRUE(connector_.attempts[0].settings.connectHost.isEmpty());
    control_->onXmppSrvResolved(u"xmpp.example.test", u"5269");
    control_->onXmppError(-1);
    run();
    // A first failure has no wait, so the second attempt is there without moving the clock.
    ASSERT_EQ(attempts(), 2u);
    EXPECT_EQ(connector_.attempts[1].settings.connectHost, String(u"xmpp.example.test"));
    EXPECT_EQ(connector_.attempts[1].settings.connectPort, String(u"5269"));
}

TEST_F(ConnectionControlTest, SigningInWalksTheStatesAndAsksForTheRosterEveryTime) {
    settings_.account = u"Register new Quorvalen account";
    saveIpList({{u"10.0.0.1", u"5222"}}, 1, true);
    // A contact with leftovers of an earlier session: full address, status, voice and resources.
    // Being authenticated must clear them, since fresh presence follows.
    RosterElementContainer bob(new RosterElement);
    bob->jid = u"bob@example.test";
    bob->fullJid = u"bob@example.test/home";
    bob->show = 3;
    bob->voice = true;
    bob->resources = std::make_unique<std::map<String, StatusInfo>>();
    // The map shares the element with bob, so the changes made by the control can be read through
    // bob below.
    contacts_[bob->jid] = bob;

    control_->startConnection();
    control_->onXmppOpenConnection();
    run();
    EXPECT_EQ(control_->connectionState(), ConnectionControl::kSocketOpen);
    control_->onXmppConnect();
    run();
    EXPECT_EQ(control_->connectionState(), ConnectionControl::kAuthenticated);
    EXPECT_EQ(control_->ownFullJid(), String(u"alice@example.test/quorvalen1"));
    // A successful sign-in ends the registration choice: the account turns into the ordinary one,
    // and the settings are saved.
    EXPECT_EQ(settings_.account, String(u"Quorvalen"));
    EXPECT_FALSE(settings_.firstRun);
    EXPECT_GE(saves_, 1);
    // Only the resource after the slash is removed; the contact keeps its bare address.
    EXPECT_EQ(bob->fullJid, String(u"bob@example.test"));
    EXPECT_EQ(bob->show, 0);
    EXPECT_FALSE(bob->voice);
    EXPECT_EQ(bob->resources, nullptr);
    control_->onXmppReady();
    run();
    EXPECT_EQ(control_->connectionState(), ConnectionControl::kReady);
    EXPECT_FALSE(panel_.visible);
    // The initial presence goes out before the request for the own vCard, and the comparison
    // checks that order too.
    EXPECT_EQ(connector_.last().sent, (std::vector<std::string>{"initialPresence", "ownVCard"}));
    EXPECT_EQ(host_.trayIcon, ConnectionControl::kTrayIconOnline);
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"reset", "clearSearch", "authenticated", "ready"}));

    // Set by hand as if the roster had arrived. The next attempt must start with false, or the new
    // session would not ask for the roster again.
    control_->rosterLoaded = true;
    control_->onXmppError(-1);
    run();
    ASSERT_EQ(attempts(), 2u);
    EXPECT_FALSE(connector_.attempts[1].rosterLoaded);
}

TEST_F(ConnectionControlTest, UntrustedCertificateIsAskedAboutOnce) {
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        // Forgets the fingerprint so that both rounds start with an unknown certificate.
        settings_.trustedFingerprint = String();
        dialogs_.answer = accept;
        control_->startConnection();
        // Read after startConnection(), so it includes this round's own attempt and only a
        // reconnect raises it.
        const std::size_t before = attempts();
        // Has to be set before the error is handled, because the question quotes the fingerprint
        // of the current connection.
        connector_.last().fingerprint = u"AB:CD:EF";
        control_->onXmppError(FastXmpp::kUntrustedCertificate);
        run();
        ASSERT_FALSE(dialogs_.questions.empty());
        EXPECT_NE(dialogs_.questions.back().text.indexOf(u"AB:CD:EF"), -1);
        // Yes stores the fingerprint and connects again at once with it in the settings. No stores
        // nothing and logs off with a message in the panel.
        if (accept) {
            EXPECT_EQ(settings_.trustedFingerprint, String(u"AB:CD:EF"));
            ASSERT_EQ(attempts(), before + 1);
            EXPECT_EQ(connector_.last().listener, &listener_);
            EXPECT_EQ(connector_.attempts.back().settings.trustedFingerprint, String(u"AB:CD:EF"));
            EXPECT_EQ(control_->connectionState(), ConnectionControl::kConnecting);
        } else {
            EXPECT_TRUE(settings_.trustedFingerprint.isEmpty());
            EXPECT_EQ(attempts(), before);
            EXPECT_EQ(control_->connectionState(), ConnectionControl::kOffline);
            EXPECT_FALSE(panel_.message.isEmpty());
        }
    }
}

TEST_F(ConnectionControlTest, CaptchaDemandLogsOffWithAReason) {
    control_->startConnection();
    control_->onXmppCaptchaRequired();
    run();
    // Moves past the longest reconnect wait, showing that a CAPTCHA demand is final and not
    // treated as a lost connection.
    clock_->advance(3600 * 1000);
    EXPECT_EQ(control_->connectionState(), ConnectionControl::kOffline);
    EXPECT_NE(panel_.message.indexOf(u"CAPTCHA"), -1);
    EXPECT_EQ(attempts(), 1u);
}

TEST_F(ConnectionControlTest, SignInLeavesRegistrationModesAndPreparesTheNetwork) {
    settings_.syslogDebugX = true;
    // Leftovers of a registration or recovery; if signIn() kept them, the attempt would carry them
    // along instead of being a plain sign-in.
    control_->registrationRequested = true;
    control_->recoveryRequested = true;
    control_->registrationFormPayload = u"<username>x</username>";
    control_->signIn();
    ASSERT_EQ(attempts(), 1u);
    EXPECT_FALSE(connector_.attempts[0].settings.registrationRequested);
    EXPECT_FALSE(connector_.attempts[0].settings.recoveryRequested);
    EXPECT_TRUE(connector_.attempts[0].settings.registrationFormPayload.isEmpty());
    EXPECT_EQ(connector_.networksPrepared, 1);
    // Follows syslogDebugX, which was set above before signing in.
    EXPECT_TRUE(connector_.lastSyslog);
    EXPECT_EQ(connector_.stunHost, String(u"stun.quorvalen.example"));
}

}  // namespace
