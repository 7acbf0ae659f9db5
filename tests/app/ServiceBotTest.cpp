/*
 * Feeds replies and typed commands to a ServiceBot and compares what reaches a recording host, the
 * process-wide relay lists and a ZConnection. The bot works on the fixture's settings, call queue
 * and worker list through pointers, so a test can change them under a live bot. Replies and list
 * commands take effect within the call and are checked right after it. The relay-setting commands
 * store the address at once but probe on a worker, whose answer comes back through the queue, so
 * those tests must deliver events before they look for it.
 */
#include "ConnectionFakes.h"
#include "data/TempConfigFolder.h"
#include "support/StringPrinter.h"
#include "support/TestSupport.h"

#include "app/CallQueue.h"
#include "app/ServiceBot.h"
#include "app/ServiceBotReplies.h"
#include "app/WorkerList.h"
#include "base/Base64.h"
#include "data/AddressListUrls.h"
#include "data/RelayLists.h"
#include "data/ServerAddressList.h"
#include "data/Settings.h"
#include "net/Scrambler.h"
#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

const String kBot = u"service@service.test";

/// Delivers events (the call queue's wake-ups among them) until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so a result that is already there counts even when
    // the limit has run out.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Stands in for the user interface: it keeps what the bot shows in call order, so a test can
// compare whole lists and notice extra calls as well as missing ones.
class RecordingBotHost : public ServiceBotHost {
public:
    XmppConnectionPort* botConnection() const override { return nullptr; }
    ZConnection* botNetwork() const override { return network; }
    void showBotMessage(const String& from, const String& body) override { chat.push_back(from + u": " + body); }
    void appendBotLine(const String& text, std::uint32_t colour) override {
        EXPECT_EQ(colour, 0x1E00FFU);
        lines.push_back(text);
    }
    void setPersonalPage(const String& url, const String& balance) override {
        // Both parts go into one string, so a page reply that yields neither address nor balance
        // still leaves a visible " | ".
        pages.push_back(url + u" | " + balance);
    }
    bool takeRosterArrivedFlag() override {
        // Reading the flag also clears it, which is why a second list reply in the same test finds
        // it false and requests no page.
        const bool was = rosterArrived;
        rosterArrived = false;
        return was;
    }
    void requestPersonalPage() override { ++personalPageRequests; }
    void startRelayProbe() override { ++probes; }

    // Not owned: tests that need a network point this at a local ZConnection, and the others leave
    // it null.
    ZConnection* network = nullptr;
    std::vector<String> chat;
    std::vector<String> lines;
    std::vector<String> pages;
    bool rosterArrived = false;
    int personalPageRequests = 0;
    int probes = 0;
};

class ServiceBotTest : public ::testing::Test {
protected:
    ServiceBotTest() {
        // The process keeps one list of each: every test starts with both empty.
        setStunList({});
        setTurnList({});
        settings_.account = u"Quorvalen";
        ServiceBotServices services;
        services.settings = &settings_;
        services.endpoints.botJid = kBot;
        services.endpoints.siteBase = u"https://www.service.test/";
        services.queue = &queue_;
        services.workers = &workers_;
        // A fixed clock, so the date stored with an address list can be compared exactly.
        services.localTime = [] { return std::int64_t{5000}; };
        bot_ = std::make_unique<ServiceBot>(services, host_);
    }
    ~ServiceBotTest() override {
        workers_.reapWorkers();
        // As the last member, workers_ is destroyed first. The bot holds a pointer to it, so the
        // bot has to go here, while the list still exists.
        bot_.reset();
    }

    TempConfigFolder folder_;
    Settings settings_;
    CallQueue queue_;
    RecordingBotHost host_;
    std::unique_ptr<ServiceBot> bot_;
    // Last: its workers end before the rest goes.
    WorkerList workers_;
};

TEST_F(ServiceBotTest, RepliesByTheirText) {
    const String page = u"*Your personal account page:* https://my.service.test/account?id=7\n*Your balance:* 12.50";
    struct Case {
        const char* name;
        String body;
        String from;
        std::vector<String> chat;
        std::vector<String> pages;
    };
    const std::vector<Case> cases = {
        {"personal page", page, kBot + u"/Halvermoss", {}, {u"https://my.service.test/account?id=7 | 12.50"}},
        {"page without its line break", u"*Your personal account page:* https://x.test/a", kBot, {}, {u" | "}},
        {"report echo", u"stat_voice_relays ok", kBot, {}, {}},
        {"prompt", u"Unknown. Please, enter command", kBot, {}, {}},
        {"own command echoed", u"re: mypage", kBot, {}, {}},
        {"text for the user", u"Your call was charged", kBot + u"/Halvermoss",
         {kBot + u"/Halvermoss: Your call was charged"}, {}},
        {"a stranger's identical texts", page, u"service@other.test", {}, {}},
        {"a stranger on the service's domain", u"Your call was charged", u"mallory@service.test", {}, {}},
    };
    for (const Case& c : cases) {
        host_.chat.clear();
        host_.pages.clear();
        bot_->onReply(c.body, c.from);
        EXPECT_EQ(host_.chat, c.chat) << c.name;
        EXPECT_EQ(host_.pages, c.pages) << c.name;
    }

    // Other accounts have no bot.
    settings_.account = u"Jabber";
    // The bot reads the account through its settings pointer on each reply, so the change above
    // applies without building a new bot.
    bot_->onReply(page, kBot);
    bot_->onReply(u"hello", kBot);
    EXPECT_TRUE(host_.pages.empty());
    EXPECT_TRUE(host_.chat.empty());
}

TEST_F(ServiceBotTest, ThePersonalPageMovesTheSiteBaseOnlyToHttps) {
    EXPECT_EQ(bot_->siteBase(), String(u"https://www.service.test"));
    const auto reply = [](const char16_t* url) {
        return String(u"*Your personal account page:* ") + url + u"\n*Your balance:* -3.10";
    };
    bot_->onReply(reply(u"http://plain.test/account"), kBot);
    EXPECT_EQ(bot_->siteBase(), String(u"https://www.service.test"));
    // HTTPS alone is not enough: with no slash after the host, the base stays as it was.
    bot_->onReply(reply(u"https://pay.service.test"), kBot);
    EXPECT_EQ(bot_->siteBase(), String(u"https://www.service.test"));
    bot_->onReply(reply(u"https://pay.service.test/me?x=1"), kBot);
    EXPECT_EQ(bot_->siteBase(), String(u"https://pay.service.test"));
    EXPECT_EQ(host_.pages.back(), String(u"https://pay.service.test/me?x=1 | -3.10"));
}

TEST_F(ServiceBotTest, RelayListsAreStoredAndProbed) {
    const auto b64 = [](const char* text) { return base64EncodeString(String(text)); };
    const String body = u"setmobile_response " + b64("https://lists.test/a https://lists.test/b") + u" " +
                        b64("10.0.0.1:5222 :5222 10.0.0.2: 10.0.0.3:5223 10.0.0.4:0 10.0.0.5:65536 10.0.0.6:52x2") +
                        u" " + b64("stun1.test:3478  stun2.test:3479 stun3.test:-1 stun4.test:65535") + u" " +
                        b64("turn1.test:19222 turn2.test:99999") + u" extra";
    host_.rosterArrived = true;
    bot_->onReply(body, kBot);
    EXPECT_EQ(getUrlList(), (Vector<String>{u"https://lists.test/a", u"https://lists.test/b"}));
    EXPECT_EQ(getIpList(), (Vector<QuorvalenIp>{{u"10.0.0.1", u"5222"}, {u"10.0.0.3", u"5223"}}));
    EXPECT_EQ(getIpListDate(), 5000);
    EXPECT_EQ(getStunList(), (Vector<QuorvalenStunIp>{
                                 {u"stun1.test", u"3478"}, {u"stun2.test", u"3479"}, {u"stun4.test", u"65535"}}));
    EXPECT_EQ(getTurnList(), (Vector<QuorvalenStunIp>{{u"turn1.test", u"19222"}}));
    EXPECT_EQ(host_.probes, 1);
    // The first lists of a sign-in turn into a personal-page request, once.
    EXPECT_EQ(host_.personalPageRequests, 1);
    bot_->onReply(body, kBot);
    EXPECT_EQ(host_.personalPageRequests, 1);

    // Too few fields change nothing and probe nothing; fields that decode to nothing still probe.
    bot_->onReply(u"setmobile_response " + b64("x") + u" " + b64("y"), kBot);
    // One probe for each of the two full replies; the two-field reply added none.
    EXPECT_EQ(host_.probes, 2);
    bot_->onReply(u"setmobile_response a b c d", kBot);
    EXPECT_EQ(host_.probes, 3);
    // The undecodable field left the earlier TURN list in place instead of emptying it.
    EXPECT_EQ(getTurnList().size(), 1U);
}

TEST_F(ServiceBotTest, ListCommandsAnswerOneLinePerRelay) {
    // Only this relay has been given a level and latency; the other two show the defaults for an
    // unprobed relay, 0 and 9999.
    QuorvalenStunIp fast(u"a.test", u"3478");
    fast.level = 100;
    fast.latency = 12;
    ASSERT_EQ(setStunList({fast, QuorvalenStunIp(u"b.test", u"3479"), QuorvalenStunIp(u"c.test", u"1")}), 0);
    bot_->runCommand(u"#stunlist");
    bot_->runCommand(u"#turnlist");
    // An empty list still answers, with one empty line, so two commands give two entries.
    EXPECT_EQ(host_.lines, (std::vector<String>{u"# a.test:3478; 100; 12; \n# b.test:3479; 0; 9999; \n"
                                                u"# c.test:1; 0; 9999; \n",
                                                String()}));
}

TEST_F(ServiceBotTest, SetRelayNeedsHostAndPort) {
    ZConnection network(false);
    host_.network = &network;
    for (const char16_t* line : {u"#setturn", u"#setturn 127.0.0.1", u"#setturn 127.0.0.1:", u"#setturn :3478",
                                 u"#setstun host", u"#settur 127.0.0.1:1", u"#unknown"}) {
        bot_->runCommand(line);
    }
    EXPECT_EQ(workers_.size(), 0U);
    EXPECT_TRUE(host_.lines.empty());
    ZString host;
    ZString port;
    network.GetTURNServer(&host, &port);
    EXPECT_STREQ(host.c_str(), "");

    network.SetSTUNServer("stun.service.test", "19302");
    bot_->runCommand(u"#stun");
    EXPECT_EQ(host_.lines, (std::vector<String>{u"# stun.service.test:19302"}));
}

/// "#setturn" and "#setstun" probe on a worker against the relay stand-in and post the answer; the UI thread
/// keeps running meanwhile.
class RelayProbeCommandTest : public ServiceBotTest {
protected:
    void SetUp() override {
        SetScrambleKey(kDefaultScrambleKey);
        port_ = std::to_string(testsupport::freeUdpPort());
        ASSERT_TRUE(
            standin_.start({RELAY_STANDIN, "--port", port_, "--key", std::to_string(kDefaultScrambleKey)},
                           dir_.file("standin.log")))
            << standin_.failure();
        ASSERT_TRUE(testsupport::waitForOutput(standin_, "listening on", 5s)) << standin_.failure();
    }

    // Declared before the process that logs into it, so the folder outlives the process.
    testsupport::TempDir dir_;
    testsupport::TestProcess standin_;
    std::string port_;
};

TEST_F(RelayProbeCommandTest, SetTurnProbesOnAWorkerAndPostsLevelAndLatency) {
    ZConnection network(false);
    // Filled beforehand so the test can see that "#setturn" clears the second TURN server as well
    // as setting the first.
    network.SetTURNServer2("turn2.test", "1");
    host_.network = &network;
    bot_->runCommand(String::fromUtf8("#setturn 127.0.0.1:" + port_));
    // Set at once, on the UI thread; the answer comes later.
    ZString host;
    ZString port;
    network.GetTURNServer(&host, &port);
    EXPECT_EQ(std::string(host.c_str()) + ":" + port.c_str(), "127.0.0.1:" + port_);
    network.GetTURNServer2(&host, &port);
    EXPECT_STREQ(host.c_str(), "");
    // Even a finished probe cannot show here, since its answer waits in the queue until events are
    // delivered.
    EXPECT_TRUE(host_.lines.empty());
    ASSERT_TRUE(waitFor([&] { return !host_.lines.empty(); }, 20s));
    const String answer = host_.lines[0];
    EXPECT_TRUE(answer.startsWith(u"# ok\nlevel=100, latency=")) << answer.toUtf8();

    // A relay that does not answer: level 0, latency unknown.
    const int silent = testsupport::freeUdpPort();
    bot_->runCommand(u"#setstun 127.0.0.1:" + String::number(silent));
    ASSERT_TRUE(waitFor([&] { return host_.lines.size() == 2; }, 20s));
    EXPECT_EQ(host_.lines[1], String(u"# ok\nlevel=0, latency=9999"));
    network.GetSTUNServer(&host, &port);
    EXPECT_EQ(std::string(port.c_str()), std::to_string(silent));
}

TEST_F(RelayProbeCommandTest, AnAnswerForABotThatIsGoneIsDropped) {
    ZConnection network(false);
    host_.network = &network;
    bot_->runCommand(String::fromUtf8("#setstun 127.0.0.1:" + port_));
    // The bot goes while its probe may still be running. The test then waits for the worker to end
    // and runs the queue by hand, so a posted answer has had its chance to appear before the lines
    // are checked.
    bot_.reset();
    ASSERT_TRUE(waitFor([&] { return workers_.reapWorkers() == 1; }, 20s));
    queue_.runPending();
    EXPECT_TRUE(host_.lines.empty());
}

}  // namespace
