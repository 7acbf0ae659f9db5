// The service's bot end to end: the program on an own-service account against Prosody, the bot played by an
// external component that owns the bot's domain (so commands to its bare JID reach it), and the relay
// stand-in that "#setturn" and the probe pass after the bot's relay lists measure.
#include "e2e/E2eSession.h"
#include "e2e/RunningProgram.h"
#include "support/Screenshots.h"
#include "support/TestSupport.h"

#include "app/MainForm.h"
#include "base/Base64.h"
#include "data/ConfigFile.h"
#include "data/RelayLists.h"
#include "data/ServerAddressList.h"
#include "data/Settings.h"
#include "net/Scrambler.h"
#include "net/ZConnection.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <string>

using namespace quorvalen;
using namespace std::chrono_literals;

using e2e::E2eSession;
using e2e::RunningProgram;

namespace {

// The server's component entry, the bot script's arguments and the roster search all use these
// constants, so the domain and the part of the JID after the @ have to stay the same.
const char* const kBotDomain = "bot.localhost";
const char* const kBotJid = "service@bot.localhost";
const char* const kSecret = "bot-component-secret";

// Takes a C string, so callers may pass c_str() of a temporary: it lives until the end of the full
// expression, by which time the encoded copy has been made.
std::string b64(const char* text) { return base64EncodeString(String(text)).toUtf8(); }

class ServiceBotEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_.server().enableComponent(kBotDomain, kSecret);
        ASSERT_TRUE(session_.start()) << session_.failure();
        writeConfigFile(u"endpoints.txt",
                        String::fromUtf8(std::string("serviceDomain=localhost\r\nbotJid=") + kBotJid +
                                         "\r\nstunHost=127.0.0.1\r\nturnHost=127.0.0.1\r\nlogHost=127.0.0.1\r\n"
                                         "googleTalkHost=127.0.0.1\r\n" + E2eSession::unusedServicePorts()));
        // The own service's server list names the test server's direct TLS port.
        ASSERT_EQ(saveIpList({QuorvalenIp(u"127.0.0.1", String::number(session_.server().directTlsPort()))}, 1, true),
                  0);
        // With the password remembered, the program signs in without the login panel.
        // saveSettings() is needed because start-up loads the settings from the data folder.
        Settings& stored = settings();
        stored.account = u"Quorvalen";
        stored.username = u"alice";
        stored.password = String::fromUtf8(E2eSession::kAlicePassword);
        stored.rememberPassword = true;
        stored.firstRun = false;
        saveSettings();

        SetScrambleKey(kDefaultScrambleKey);
        // Must be set before the reply below is built, since relayEntries() puts this port into
        // it.
        relayPort_ = std::to_string(testsupport::freeUdpPort());
        ASSERT_TRUE(
            relay_.start({RELAY_STANDIN, "--port", relayPort_, "--key", std::to_string(kDefaultScrambleKey)},
                         dir_.file("relay.log")))
            << relay_.failure();
        ASSERT_TRUE(testsupport::waitForOutput(relay_, "listening on", 5s)) << relay_.failure();

        // The text before the first "=" is the command, the rest is the reply: a response word and
        // four fields separated by spaces. Base64 keeps the fields whole, because a relay list
        // with two entries contains a space itself. relayEntries() is virtual and is called from
        // SetUp rather than a constructor, so a derived fixture's lists are used.
        const std::string lists = "setmobile=setmobile_response " + b64("https://lists.localhost/ip.txt") + " " +
                                  b64(("127.0.0.1:" + std::to_string(session_.server().directTlsPort())).c_str()) +
                                  " " + b64(relayEntries().c_str()) + " " + b64(relayEntries().c_str());
        // The secret travels in the environment and must match the one given to enableComponent().
        // PYTHONUNBUFFERED makes the script's output reach the log at once, which the waits on
        // bot_.log() depend on.
        ASSERT_TRUE(bot_.start(
            {"/usr/bin/python3", std::string(QUORVALEN_TEST_SERVERS_DIR) + "/slixmpp_bot.py", "--domain",
             kBotDomain, "--bot", kBotJid, "--port", std::to_string(session_.server().componentPort()),
             "--reply", lists, "--reply",
             "mypage=*Your personal account page:* https://localhost/account?id=7\\n"
             "*Your balance:* 12.50"},
            dir_.file("bot.log"), {"PYTHONUNBUFFERED=1", std::string("SLIXMPP_COMPONENT_SECRET=") + kSecret}))
            << bot_.failure();
        // The component has to be connected before the program signs in, as the first roster
        // already triggers a command to the bot.
        ASSERT_TRUE(testsupport::waitForOutput(bot_, "online", 20s))
            << bot_.failure() << session_.server().log();
    }

    /// The STUN and TURN relays the bot's lists name.
    virtual std::string relayEntries() const { return "127.0.0.1:" + relayPort_; }

    /// The bot's chat, opened by a click on its row: the program put the bot into the roster, and the
    /// server's push brought it into the contact list. Null, with a failure, when it never showed.
    static ChatView* openBotChatFromTheList(RunningProgram& rig) {
        auto* list = dynamic_cast<ContactList*>(E2eSession::findWidget("contactList"));
        if (list == nullptr) {
            ADD_FAILURE() << "no contact list";
            return nullptr;
        }
        int row = -1;
        // Searches afresh on each poll, as the list may change while events run, and leaves the
        // index in row for the click below. Items without a contact are passed over.
        const auto findRow = [&] {
            row = -1;
            for (int i = 0; i < list->shownItems().count(); ++i) {
                const auto* item = static_cast<ContactItem*>(list->shownItems()[i]);
                if (item->contact() != nullptr && item->contact()->jid == String(kBotJid)) {
                    row = i;
                }
            }
            return row >= 0;
        };
        if (!E2eSession::runUntil(findRow, 30s)) {
            ADD_FAILURE() << "the bot's row never showed";
            return nullptr;
        }
        // The middle of the row in viewport coordinates: the height of the rows above, plus half
        // of this one, minus what is scrolled away. With rows 20 pixels high, row 2 and a scroll
        // of 10, that is 40 + 10 - 10 = 40.
        const int y = list->heightOfFirst(row) + list->itemAt(row)->height() / 2 - list->scrollPosition();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(list->width() / 3, y));
        RosterElement* bot = static_cast<ContactItem*>(list->shownItems()[row])->contact();
        ChatView* view = nullptr;
        E2eSession::runUntil([&] {
            view = static_cast<ChatView*>(rig.form().chats().findChatView(bot));
            return view != nullptr && view->isVisible();
        });
        EXPECT_NE(view, nullptr) << "a click on the bot's row opened no chat";
        return view;
    }

    E2eSession session_;
    testsupport::TempDir dir_;
    testsupport::TestProcess relay_;
    testsupport::TestProcess bot_;
    std::string relayPort_;
};

TEST_F(ServiceBotEndToEndTest, PersonalPageAndBalanceThenARelayProbedWhileTheWindowRuns) {
    RunningProgram rig;
    ASSERT_TRUE(E2eSession::runUntil([&] { return rig.ready(); }, 30s)) << session_.server().log();
    // The first roster asks for the lists; their reply asks for the personal page.
    ASSERT_TRUE(E2eSession::runUntil([&] { return !rig.form().personalPageUrl.isEmpty(); }, 30s)) << bot_.log();
    // These values are cut out of the "mypage" reply: the address after the first label, the
    // amount after the second. The site base keeps just the scheme and host of that address.
    EXPECT_EQ(rig.form().personalPageUrl, String(u"https://localhost/account?id=7"));
    EXPECT_EQ(rig.form().balanceText, String(u"12.50"));
    EXPECT_EQ(rig.form().serviceBot().siteBase(), String(u"https://localhost"));
    EXPECT_NE(bot_.log().find("halvermoss alice@localhost/"), std::string::npos) << bot_.log();
    EXPECT_EQ(getIpList(), (Vector<QuorvalenIp>{
                               QuorvalenIp(u"127.0.0.1", String::number(session_.server().directTlsPort()))}));
    auto* upper = dynamic_cast<ButtonsPanel*>(E2eSession::findWidget("upperButtons"));
    ASSERT_NE(upper, nullptr);
    bool balanceShown = false;
    bool creditsEnabled = false;
    for (Button* button : upper->getButtons()) {
        balanceShown = balanceShown || button->text == String(u"$12.50");
        creditsEnabled = creditsEnabled || (button->text == String(u"Buy credits") && button->enabled);
    }
    EXPECT_TRUE(balanceShown);
    EXPECT_TRUE(creditsEnabled);
    upper->window()->repaint();
    // The condition is never true, so this is a 300 ms pause that still handles events and lets
    // the repaint reach the screen before the picture.
    E2eSession::runUntil([] { return false; }, 300ms);
    E2eSession::screenshotScreen(QStringLiteral("e2e_bot_balance"));

    // "#setturn" in the bot's chat: the probe runs on a worker while the window keeps handling events.
    ChatView* view = openBotChatFromTheList(rig);
    ASSERT_NE(view, nullptr);
    const auto pageText = [&] { return view->page()->document()->toPlainText(); };
    int ticks = 0;
    QTimer tick;
    // The timer fires only when the UI thread gets back to its event loop, so a rising count shows
    // that events are being handled.
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    QTest::keyClicks(view->inputEdit(), QString::fromStdString("#setturn 127.0.0.1:" + relayPort_));
    QTest::keyClick(view->inputEdit(), Qt::Key_Return);
    // Taken after the Return key, so ticks during the typing don't count: with 40 here, at least
    // 41 are needed once the latency is shown.
    const int ticksAtSend = ticks;
    ASSERT_TRUE(E2eSession::runUntil([&] { return pageText().contains(QStringLiteral("latency=")); }, 30s))
        << pageText().toStdString();
    EXPECT_GT(ticks, ticksAtSend) << "the UI thread stood still during the probe";
    // The comparison stops before the latency figure, which differs from run to run.
    EXPECT_TRUE(pageText().contains(QStringLiteral("# ok\nlevel=100, latency="))) << pageText().toStdString();
    const QString html = view->page()->document()->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("#1e00ff"), Qt::CaseInsensitive)) << html.toStdString();
    view->window()->repaint();
    E2eSession::runUntil([] { return false; }, 300ms);
    E2eSession::screenshotScreen(QStringLiteral("e2e_bot_setturn"));
}

/// The bot's lists name a port where nothing listens before the relay stand-in, which answers the probes as the
/// service's relays do (scrambled; a classic STUN server such as coturn answers none of them).
class RelayListsEndToEndTest : public ServiceBotEndToEndTest {
protected:
    // The dead relay comes first on purpose: the tests expect the reverse order, so a list merely
    // stored as received would fail.
    std::string relayEntries() const override { return "127.0.0.1:" + closedPort_ + " 127.0.0.1:" + relayPort_; }

    // Initialised with the object, so it is ready when the base SetUp() calls relayEntries().
    std::string closedPort_ = std::to_string(testsupport::freeUdpPort());
};

TEST_F(RelayListsEndToEndTest, BothListsAreRankedTheNetworkUsesTheRelayThatAnsweredAndTheBotGetsTheFigures) {
    RunningProgram rig;
    ASSERT_TRUE(E2eSession::runUntil([&] { return rig.ready(); }, 30s)) << session_.server().log();
    ASSERT_TRUE(E2eSession::runUntil([&] { return bot_.log().find("stat_voice_relays ") != std::string::npos; }, 60s))
        << bot_.log();
    // The lists are read only after the pass has ended, so their order and figures no longer
    // change under the checks.
    ASSERT_TRUE(E2eSession::runUntil([&] { return !rig.form().relays().passRunning(); }, 30s));

    const String live = String::fromUtf8("127.0.0.1:" + relayPort_);
    const String closed = String::fromUtf8("127.0.0.1:" + closedPort_);
    for (const Vector<QuorvalenStunIp>& list : {getStunList(), getTurnList()}) {
        ASSERT_EQ(list.size(), 2U);
        EXPECT_EQ(list[0].host + u":" + list[0].port, live);
        EXPECT_EQ(list[0].level, 100);
        EXPECT_LT(list[0].latency, 1000);
        EXPECT_NE(list[0].probeTime, 0);
        EXPECT_EQ(list[1].host + u":" + list[1].port, closed);
        EXPECT_EQ(list[1].level, 0);
        EXPECT_EQ(list[1].latency, QuorvalenStunIp::kUnknownLatency);
    }
    ZConnection* network = rig.form().network();
    ASSERT_NE(network, nullptr);
    ZString host;
    ZString port;
    network->GetSTUNServer(&host, &port);
    EXPECT_EQ(std::string(host.c_str()) + ":" + port.c_str(), live.toUtf8());
    network->GetTURNServer(&host, &port);
    EXPECT_EQ(std::string(host.c_str()) + ":" + port.c_str(), live.toUtf8());
    // Only one relay answered, so there is no second good one to expect; the check just rules out
    // the dead one.
    network->GetTURNServer2(&host, &port);
    EXPECT_NE(std::string(port.c_str()), closedPort_);

    // The report: the TURN list in its order, as the bot printed it.
    const std::string log = bot_.log();
    // 18 is the length of "stat_voice_relays " with its space, so at points to the first Base64
    // character. The wait above ensures that the marker is in the log.
    const size_t at = log.find("stat_voice_relays ") + 18;
    const std::string encoded = log.substr(at, log.find('\n', at) - at);
    const QuorvalenStunIp best = getTurnList()[0];
    EXPECT_EQ(base64DecodeString(String::fromUtf8(encoded)),
              live + u";100;" + String::number(best.latency) + u"|" + closed + u";0;9999|")
        << log;
    // The best relay is good: no further lists were asked for after the first.
    size_t requests = 0;
    // The spaces on both sides keep "setmobile_response" from being counted, and each search
    // starts one character past the last hit so that the loop moves on.
    for (size_t from = log.find(" setmobile "); from != std::string::npos; from = log.find(" setmobile ", from + 1)) {
        ++requests;
    }
    EXPECT_EQ(requests, 1U) << log;

    // The ranked list as the bot's chat shows it.
    ChatView* view = openBotChatFromTheList(rig);
    ASSERT_NE(view, nullptr);
    QTest::keyClicks(view->inputEdit(), QStringLiteral("#turnlist"));
    QTest::keyClick(view->inputEdit(), Qt::Key_Return);
    // Ends after the level, because the latency that follows is not known in advance.
    const QString expected = QString::fromStdString("# " + live.toUtf8() + "; 100; ");
    ASSERT_TRUE(E2eSession::runUntil(
        [&] { return view->page()->document()->toPlainText().contains(expected); }, 10s))
        << view->page()->document()->toPlainText().toStdString();
    view->window()->repaint();
    E2eSession::runUntil([] { return false; }, 300ms);
    E2eSession::screenshotScreen(QStringLiteral("e2e_relays_ranked"));
}

}  // namespace
