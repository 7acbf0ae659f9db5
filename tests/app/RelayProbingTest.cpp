// The voice relays: their order, what a probe's figures become, when the TURN list is good, the report to the
// bot, and the probe passes on a worker with a scripted probe.
#include "ConnectionFakes.h"
#include "data/TempConfigFolder.h"
#include "support/QtWait.h"
#include "support/StringPrinter.h"

#include "app/CallQueue.h"
#include "app/RelayProbing.h"
#include "app/RelayRanking.h"
#include "app/WorkerList.h"
#include "base/Base64.h"
#include "data/RelayLists.h"
#include "data/Settings.h"
#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;
using testsupport::waitFor;

namespace {

const String kBot = u"service@service.test";

QuorvalenStunIp relay(const char16_t* host, const char16_t* port, int level, int latency) {
    QuorvalenStunIp r(host, port);
    r.level = level;
    r.latency = latency;
    return r;
}

/// host:port;level;latency of each relay, joined by spaces.
std::string figures(const Vector<QuorvalenStunIp>& relays) {
    std::string text;
    for (const QuorvalenStunIp& r : relays) {
        text += (text.empty() ? "" : " ") + r.host.toUtf8() + ":" + r.port.toUtf8() + ";" + std::to_string(r.level) +
                ";" + std::to_string(r.latency);
    }
    return text;
}

TEST(RelayRanking, LevelFirstThenLatency) {
    // Level outweighs latency: c has the shortest latency, 10, but its level of 95 puts it behind
    // a with 100 and 80. Between equal levels the lower latency wins, so b with 40 leads.
    const Vector<QuorvalenStunIp> ranked = {relay(u"b", u"2", 100, 40), relay(u"a", u"1", 100, 80),
                                            relay(u"c", u"3", 95, 10), relay(u"d", u"4", 0, 9999)};
    // One list has only its first two relays swapped and the other is fully reversed; both must
    // end in the same order.
    for (Vector<QuorvalenStunIp> list :
         {Vector<QuorvalenStunIp>{ranked[1], ranked[0], ranked[2], ranked[3]},
          Vector<QuorvalenStunIp>{ranked[3], ranked[2], ranked[1], ranked[0]}}) {
        rankRelays(list);
        EXPECT_EQ(figures(list), figures(ranked));
    }
    // Equal relays are neither before the other.
    EXPECT_FALSE(relayBefore(ranked[0], relay(u"x", u"9", 100, 40)));
    // Sorting needs a comparison that is false in both directions for equal items. Host and port
    // therefore take no part in it.
    EXPECT_FALSE(relayBefore(relay(u"x", u"9", 100, 40), ranked[0]));
}

TEST(RelayRanking, ProbeFiguresAreClampedAndTimed) {
    struct Case {
        int result;
        int level;
        int latency;
        int storedLevel;
        int storedLatency;
    };
    // Levels are limited to 0 to 100, so 150 is stored as 100 and -3 as 0. Latencies stop at 9999,
    // which also stands for a missing time: -1 is stored as 9999, because kept as it is it would
    // rank ahead of every real answer.
    const std::vector<Case> cases = {
        {1, 100, 40, 100, 40},   {1, 150, 40, 100, 40},  {1, -3, 40, 0, 40},       {1, 50, 12000, 50, 9999},
        {1, 50, 10000, 50, 9999}, {1, 50, 9999, 50, 9999}, {1, 50, -1, 50, 9999},  {0, 0, -1, 0, 9999},
        // The probe could not run: its figures are not to be read.
        {-1, 77, 5, 0, 9999},
    };
    // The relay starts with older figures and an older probe time, so anything carried over from
    // before would show in the comparison, even when the probe could not run.
    QuorvalenStunIp before = relay(u"relay.test", u"3478", 88, 12);
    before.probeTime = 10;
    for (const Case& c : cases) {
        const QuorvalenStunIp probed = probedRelay(before, c.result, c.level, c.latency, 5000);
        EXPECT_EQ(figures({probed}), "relay.test:3478;" + std::to_string(c.storedLevel) + ";" +
                                         std::to_string(c.storedLatency))
            << c.result << " " << c.level << " " << c.latency;
        EXPECT_EQ(probed.probeTime, 5000);
    }
}

TEST(RelayRanking, TheBestTurnRelayDecidesWhetherTheListIsGood) {
    struct Case {
        Vector<QuorvalenStunIp> ranked;
        bool good;
    };
    // Good means a level of at least 60 together with a latency below 1000, and each limit is
    // missed by one in a case of its own. The list has to be ranked beforehand: a relay without an
    // answer in second place does no harm, but in first place it makes the list poor.
    const std::vector<Case> cases = {
        {{relay(u"t", u"1", 60, 999)}, true},
        {{relay(u"t", u"1", 59, 999)}, false},
        {{relay(u"t", u"1", 60, 1000)}, false},
        {{relay(u"t", u"1", 100, 40), relay(u"u", u"2", 0, 9999)}, true},
        {{relay(u"t", u"1", 0, 9999), relay(u"u", u"2", 0, 9999)}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isGoodTurnList(c.ranked), c.good) << figures(c.ranked);
    }
}

TEST(RelayRanking, TheReportCarriesTheTurnFiguresInTheirOrder) {
    const String report = relayReport({relay(u"turn1.test", u"19302", 100, 40), relay(u"10.0.0.2", u"3478", 0, 9999)});
    ASSERT_TRUE(report.startsWith(u"stat_voice_relays ")) << report.toUtf8();
    // 18 is the length of the command word with its trailing space. Each relay in the decoded text
    // is closed by '|', the last one too. An empty list leaves the command and its space with
    // nothing encoded after them.
    EXPECT_EQ(base64DecodeString(report.substring(18)), String(u"turn1.test:19302;100;40|10.0.0.2:3478;0;9999|"));
    EXPECT_EQ(relayReport({}), String(u"stat_voice_relays "));
}

/// A connection that records the commands sent to the bot.
class ReportConnection : public FakeConnection {
public:
    bool sendServiceCommand(const String& jid, const String& body) override {
        // JID and body are joined by a space, so expected entries begin with `kBot` and a space.
        commands.push_back(jid + u" " + body);
        return true;
    }
    std::vector<String> commands;
};

// The pointers are not owned and may be changed by a test at any time, which is how a reconnect or
// an absent network object is played. A request for lists is only counted; it brings no new
// relays.
class RecordingRelayHost : public RelayProbingHost {
public:
    ZConnection* relayNetwork() const override { return network; }
    XmppConnectionPort* relayConnection() const override { return connection; }
    void requestRelayLists() override { ++listRequests; }

    ZConnection* network = nullptr;
    XmppConnectionPort* connection = nullptr;
    int listRequests = 0;
};

/// Answers each relay with scripted figures (a relay not scripted does not answer) and can hold every probe
/// until released. Called on the probe workers.
class ScriptedProbe {
public:
    struct Answer {
        int level;
        int latency;
    };

    RelayProbe probe() {
        // The returned function keeps `this`, so the script must outlive every worker that may
        // still call it.
        return [this](ZConnection&, const std::string& host, const std::string& port, int* level, int* latency) {
            std::unique_lock lock(mutex_);
            // Counted before the wait and taken back after it, so probes that overlap while held
            // show up in `maxActive_`.
            ++active_;
            maxActive_ = std::max(maxActive_, active_);
            ++calls_;
            changed_.notify_all();
            // The condition is needed because arriving calls signal the same variable. Waiting
            // gives up the mutex, so other calls can enter and be counted meanwhile.
            changed_.wait(lock, [this] { return !held_; });
            --active_;
            const auto found = answers.find(host + ":" + port);
            // Result 0 with latency -1 is what the code under test stores as level 0 and latency
            // 9999.
            if (found == answers.end()) {
                *level = 0;
                *latency = -1;
                return 0;
            }
            *level = found->second.level;
            *latency = found->second.latency;
            return 1;
        };
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    /// Waits until that many probes were asked for (bounded).
    bool waitForCalls(int count) {
        std::unique_lock lock(mutex_);
        // Calls are counted on arrival, before the hold, so this returns while the probe is still
        // held. After 20 seconds it gives up and returns false.
        return changed_.wait_for(lock, 20s, [&] { return calls_ >= count; });
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int maxActive() {
        std::lock_guard lock(mutex_);
        return maxActive_;
    }

    /// Set only while no pass runs.
    std::map<std::string, Answer> answers;

private:
    // Guards the flag and the counters below. One condition variable serves both directions,
    // workers announcing calls and the test releasing them, so all waiters are woken and each
    // checks its own condition.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int active_ = 0;
    int maxActive_ = 0;
    int calls_ = 0;
};

class RelayProbingTest : public ::testing::Test {
protected:
    RelayProbingTest() {
        // The relay lists are reached through free functions and belong to no fixture, so relays
        // of an earlier test are cleared first. `folder_` already exists at this point, as members
        // are built before this body runs.
        setStunList({});
        setTurnList({});
        settings_.account = u"Quorvalen";
        host_.network = &network_;
        host_.connection = connection_.get();
        RelayProbingServices services;
        services.settings = &settings_;
        services.botJid = kBot;
        services.queue = &queue_;
        services.workers = &workers_;
        // A fixed clock makes the stored probe time predictable: 5000 after a pass.
        services.localTime = [] { return std::int64_t{5000}; };
        services.probe = probe_.probe();
        relays_ = std::make_unique<RelayProbing>(services, host_);
    }
    // Runs before any member is destroyed. A test that stops early with a probe on hold would
    // otherwise leave its worker waiting while `workers_` ends.
    ~RelayProbingTest() override { probe_.release(); }

    /// One pass, from start to its results handled.
    void runPass() {
        relays_->startPass();
        ASSERT_TRUE(relays_->passRunning());
        // `passRunning` may turn false only once the results are handled, because callers read the
        // lists and the commands straight after this.
        ASSERT_TRUE(waitFor([&] { return !relays_->passRunning(); }, 20s));
    }
    // Takes the getter as an argument, so one helper reads both STUN and both TURN places. A place
    // that was never set reads as ":".
    std::string relayOf(void (ZConnection::*get)(ZString*, ZString*) const) const {
        ZString host;
        ZString port;
        (network_.*get)(&host, &port);
        return std::string(host.c_str()) + ":" + port.c_str();
    }
    void setTurnAnswer(ScriptedProbe::Answer answer) {
        // Writes the script without its mutex, so it may be called only between passes.
        probe_.answers["turn.test:3478"] = answer;
        ASSERT_EQ(mergeTurnList({QuorvalenIp(u"turn.test", u"3478")}), 0);
    }

    TempConfigFolder folder_;
    Settings settings_;
    CallQueue queue_;
    ZConnection network_{false};
    std::unique_ptr<ReportConnection> connection_ = std::make_unique<ReportConnection>();
    RecordingRelayHost host_;
    ScriptedProbe probe_;
    std::unique_ptr<RelayProbing> relays_;
    // Last: its workers end before the rest goes.
    WorkerList workers_;
};

TEST_F(RelayProbingTest, APassStoresBothListsBestFirstAndHandsTheNetworkTheBestThatAnswered) {
    // s-dead.test and t-dead.test are left out so that they do not answer. t-good.test sits
    // exactly on the limits of a good list, which is why no new lists are asked for at the end.
    probe_.answers = {{"s-slow.test:2", {100, 80}},
                      {"s-fast.test:3", {100, 40}},
                      {"s-weak.test:4", {95, 10}},
                      {"t-good.test:6", {60, 999}}};
    ASSERT_EQ(mergeStunList({{u"s-dead.test", u"1"}, {u"s-slow.test", u"2"}, {u"s-fast.test", u"3"},
                             {u"s-weak.test", u"4"}}),
              0);
    ASSERT_EQ(mergeTurnList({{u"t-dead.test", u"5"}, {u"t-good.test", u"6"}}), 0);
    // Gives the second TURN place a recognisable value, so the check after the pass can tell "left
    // alone" from "overwritten".
    network_.SetTURNServer2("turn2.default", "19302");
    runPass();

    EXPECT_EQ(figures(getStunList()),
              "s-fast.test:3;100;40 s-slow.test:2;100;80 s-weak.test:4;95;10 s-dead.test:1;0;9999");
    EXPECT_EQ(figures(getTurnList()), "t-good.test:6;60;999 t-dead.test:5;0;9999");
    EXPECT_EQ(getStunList()[3].probeTime, 5000);
    // The file puts the probe time between port and level, unlike the report, which leaves it out.
    EXPECT_NE(folder_.read("stun.txt").find("s-fast.test;3;5000;100;40"), std::string::npos);
    EXPECT_EQ(relayOf(&ZConnection::GetSTUNServer), "s-fast.test:3");
    EXPECT_EQ(relayOf(&ZConnection::GetSTUNServer2), "s-slow.test:2");
    EXPECT_EQ(relayOf(&ZConnection::GetTURNServer), "t-good.test:6");
    // A second relay that never answered is not handed over.
    EXPECT_EQ(relayOf(&ZConnection::GetTURNServer2), "turn2.default:19302");
    // The bot hears about both TURN relays, including the one that did not answer and was withheld
    // from the network object.
    EXPECT_EQ(connection_->commands,
              (std::vector<String>{kBot + u" stat_voice_relays " +
                                   base64EncodeString(u"t-good.test:6;60;999|t-dead.test:5;0;9999|")}));
    EXPECT_EQ(host_.listRequests, 0);

    // Nothing answers now: the network object keeps the relays it had.
    probe_.answers.clear();
    // The stored lists and the network object part ways here: the first STUN entry drops to level
    // 0, while the relays in use stay.
    runPass();
    EXPECT_EQ(relayOf(&ZConnection::GetSTUNServer), "s-fast.test:3");
    EXPECT_EQ(relayOf(&ZConnection::GetTURNServer), "t-good.test:6");
    EXPECT_EQ(getStunList()[0].level, 0);
}

TEST_F(RelayProbingTest, APoorTurnListAsksForNewListsTenTimesInARow) {
    struct Step {
        const char* name;
        ScriptedProbe::Answer turn;
        int requests;
    };
    // `requests` is the running total over all steps. The first two passes each miss one limit by
    // one: level 59, then latency 1000.
    std::vector<Step> steps = {{"too few answers", {59, 999}, 1}, {"too slow", {60, 1000}, 2}};
    for (int n = 3; n <= RelayProbing::kMaxListRequests; ++n) {
        steps.push_back({"poor again", {0, -1}, n});
    }
    // Ten requests in a row are the limit, so the eleventh poor pass leaves the total at 10. The
    // good pass asks for nothing but starts the count again, and the next poor one brings the
    // total to 11.
    steps.push_back({"an eleventh poor pass", {10, 50}, 10});
    steps.push_back({"good", {60, 999}, 10});
    steps.push_back({"poor after good", {59, 999}, 11});
    for (const Step& step : steps) {
        setTurnAnswer(step.turn);
        runPass();
        EXPECT_EQ(host_.listRequests, step.requests) << step.name;
    }
    // The host's counter is the total, 11 by now; this one counts the current run of poor passes,
    // which has just begun again.
    EXPECT_EQ(relays_->listRequests(), 1);

    // A new session counts from 0 again; an empty TURN list is poor and reported as nothing.
    for (int n = 2; n <= RelayProbing::kMaxListRequests; ++n) {
        // The scripted answer is still the poor one from the last step, so nine more passes take
        // the count from 1 to 10.
        runPass();
    }
    ASSERT_EQ(relays_->listRequests(), RelayProbing::kMaxListRequests);
    // With the count at its limit, the next poor pass could not ask for lists. The extra request
    // seen below therefore comes from this reset.
    relays_->resetSession();
    ASSERT_EQ(setTurnList({}), 0);
    connection_->commands.clear();
    const int before = host_.listRequests;
    runPass();
    EXPECT_EQ(host_.listRequests, before + 1);
    EXPECT_EQ(connection_->commands, (std::vector<String>{kBot + u" stat_voice_relays "}));
}

TEST_F(RelayProbingTest, OnePassAtATimeAndTheReportGoesOnTheConnectionCurrentAtItsEnd) {
    ASSERT_EQ(mergeStunList({{u"stun.test", u"3478"}}), 0);
    probe_.hold();
    relays_->startPass();
    // Makes sure the worker is inside the held probe before more passes are asked for; the next
    // two calls then surely meet a running pass.
    ASSERT_TRUE(probe_.waitForCalls(1));
    relays_->startPass();
    relays_->startPass();
    // Still one worker: the later asks are remembered, not started alongside.
    EXPECT_EQ(workers_.size(), 1U);

    // The connection the pass began on goes meanwhile (a reconnect); the report takes the new one.
    connection_.reset();
    // The host points to this local object from here on, so every pass has to end before the test
    // returns.
    ReportConnection next;
    host_.connection = &next;
    probe_.release();
    // The two asks made while the first pass ran make one more pass, started once the first has ended.
    ASSERT_TRUE(waitFor([&] { return probe_.calls() == 2 && !relays_->passRunning(); }, 20s));
    // Two calls for three asks show that waiting asks are merged, and a maximum of one active
    // probe shows that the passes did not overlap. Both reports are on the new connection, the one
    // from the first pass included.
    EXPECT_EQ(probe_.maxActive(), 1);
    EXPECT_EQ(next.commands.size(), 2U);
    EXPECT_EQ(probe_.calls(), 2);
}

TEST_F(RelayProbingTest, AConcernGoneBeforeItsPassEndsGetsNothing) {
    ASSERT_EQ(mergeStunList({{u"stun.test", u"3478"}}), 0);
    probe_.answers["stun.test:3478"] = {100, 20};
    probe_.hold();
    relays_->startPass();
    ASSERT_TRUE(probe_.waitForCalls(1));
    // The probe is released only afterwards, so destroying the object must not wait for its
    // worker, or the test would hang here.
    relays_.reset();
    probe_.release();
    // The worker has to have ended before the queue is run; otherwise a late result could be
    // queued after the checks and go unnoticed.
    ASSERT_TRUE(waitFor([&] { return workers_.reapWorkers() == 1; }, 20s));
    queue_.runPending();
    // The probe did answer with 100 and 20, so a probe time of 0 proves that the result was
    // dropped, not that there was none.
    EXPECT_EQ(getStunList()[0].probeTime, 0);
    EXPECT_TRUE(connection_->commands.empty());
    EXPECT_EQ(relayOf(&ZConnection::GetSTUNServer), ":");
}

TEST_F(RelayProbingTest, OtherAccountsUseTheRelaysButTellTheBotNothing) {
    settings_.account = u"Jabber";
    // Level 40 is below the limit of 60, so with the fixture's usual account this pass would ask
    // for new lists. The relay did answer, which is enough for it to reach the network object.
    setTurnAnswer({40, 30});
    runPass();
    EXPECT_EQ(relayOf(&ZConnection::GetTURNServer), "turn.test:3478");
    EXPECT_TRUE(connection_->commands.empty());
    EXPECT_EQ(host_.listRequests, 0);
}

TEST_F(RelayProbingTest, NoPassWithoutANetworkObject) {
    host_.network = nullptr;
    // The missing object is noticed on the calling thread, before any worker is created.
    relays_->startPass();
    EXPECT_FALSE(relays_->passRunning());
    EXPECT_EQ(workers_.size(), 0U);
}

}  // namespace
