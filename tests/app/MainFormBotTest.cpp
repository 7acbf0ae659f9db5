// The controller's share of the service bot: its replies arrive from the connection's thread and reach the
// chat windows and button rows on the UI thread; lines typed into its chat are answered there.
#include "ChatFakes.h"
#include "OwnStatusFixture.h"
#include "support/StringPrinter.h"

#include "app/ChatWindows.h"
#include "base/XmlDocument.h"
#include "data/RelayLists.h"
#include "data/TempConfigFolder.h"
#include "net/ZConnection.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>

using namespace quorvalen;

namespace {

const char16_t kBot[] = u"service@quorvalen.example";

class MainFormBotTest : public OwnStatusFixture {
protected:
    void SetUp() override {
        OwnStatusFixture::SetUp();
        adjustServices = [this](MainFormServices& s) {
            s.makeChatWindow = [this](const RosterElementContainer& contact, ChatViewListener&) {
                auto made = std::make_unique<FakeChatWindow>(contact, stacks);
                windows.push_back(made.get());
                return std::unique_ptr<ChatWindowView>(std::move(made));
            };
        };
        setStunList({});
    }

    /// The bot's chat window, made when missing.
    FakeChatWindow* botWindow() {
        return static_cast<FakeChatWindow*>(form->chats().getChatView(form->findOrCreateContact(kBot)));
    }
    /// Commands sent to the bot that start with the text.
    long commandsSent(const std::string& start) const {
        return std::count_if(connection.sent.begin(), connection.sent.end(), [&](const std::string& line) {
            return line.rfind("command service@quorvalen.example " + start, 0) == 0;
        });
    }
    /// Delivers the call queue's records until no probe pass runs (bounded).
    bool waitForRelayPass() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (form->relays().passRunning()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }
    /// The text of the last line in the bot's chat.
    String lastBotText() { return botWindow()->lastMessage().text; }
    void reply(const char16_t* body, const char16_t* from) {
        form->onXmppHalvermossMessage(body, from);
        while (queue.runPending() > 0) {
        }
    }

    TempConfigFolder folder;
    FakeStacks stacks;
    std::vector<FakeChatWindow*> windows;
};

TEST_F(MainFormBotTest, AnOwnServiceRosterWithoutTheBotAddsItUnnamedAndOtherAccountsNeverGetIt) {
    const auto roster = [&](const char16_t* xml) {
        form->onXmppRoster(XmlDocument(String(xml)));
        while (queue.runPending() > 0) {
        }
    };
    const auto botAdds = [&] {
        return std::count(connection.sent.begin(), connection.sent.end(),
                          std::string("add service@quorvalen.example ''"));
    };
    const char16_t* const withoutBot =
        u"<iq type='result'><query xmlns='jabber:iq:roster'>"
        u"<item jid='bob@example.test' subscription='both'/></query></iq>";
    struct Case {
        const char16_t* account;
        long adds;
    };
    for (const Case& c : {Case{u"Quorvalen", 1}, Case{u"Register new Quorvalen account", 1},
                          Case{u"Jabber", 0}, Case{u"Google Talk", 0}}) {
        SCOPED_TRACE(String(c.account).toUtf8());
        settings.account = u"Jabber";
        make();
        signIn();
        // Signed in, the account is taken as the one of the case.
        settings.account = c.account;
        roster(withoutBot);
        EXPECT_EQ(botAdds(), c.adds);
        // A push changes the roster but is not the roster: it asks for nothing.
        roster(
            u"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='carol@example.test' "
            u"subscription='none'/></query></iq>");
        EXPECT_EQ(botAdds(), c.adds);
    }

    // Once the server's push has brought the bot, the next roster (another sign-in) has it: no second add.
    settings.account = u"Jabber";
    make();
    signIn();
    settings.account = u"Quorvalen";
    roster(withoutBot);
    ASSERT_EQ(botAdds(), 1);
    roster(
        u"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='service@quorvalen.example' "
        u"subscription='none'/></query></iq>");
    ASSERT_NE(form->contacts().find(u"service@quorvalen.example"), form->contacts().end());
    roster(
        u"<iq type='result'><query xmlns='jabber:iq:roster'><item jid='service@quorvalen.example' "
        u"subscription='none'/></query></iq>");
    EXPECT_EQ(botAdds(), 1);
}

TEST_F(MainFormBotTest, RepliesReachTheChatAndTheButtonRowsOnOwnServiceAccountsOnly) {
    make();
    signIn();
    // Signed in, the account is taken as one of the own service's.
    settings.account = u"Quorvalen";
    botWindow();
    reply(u"Your call was charged", u"service@quorvalen.example/Halvermoss");
    EXPECT_EQ(lastBotText(), String(u"Your call was charged"));
    EXPECT_EQ(botWindow()->lastMessage().kind, LastMessageInfo::Incoming);
    reply(u"Please, enter command", kBot);
    reply(u"Your call was charged twice", u"mallory@quorvalen.example");
    EXPECT_EQ(lastBotText(), String(u"Your call was charged"));
    reply(u"*Your personal account page:* https://my.quorvalen.example/a?id=1\n*Your balance:* -2.00", kBot);
    EXPECT_EQ(form->personalPageUrl, String(u"https://my.quorvalen.example/a?id=1"));
    EXPECT_EQ(form->balanceText, String(u"-2.00"));

    settings.account = u"Jabber";
    reply(u"*Your personal account page:* https://other.example/\n*Your balance:* 9", kBot);
    EXPECT_EQ(form->balanceText, String(u"-2.00"));
}

TEST_F(MainFormBotTest, ThePersonalPageIsAskedForAfterACallOnOwnServiceAccountsOnly) {
    make();
    signIn();
    const auto mypages = [&] {
        return std::count(connection.sent.begin(), connection.sent.end(),
                          std::string("command service@quorvalen.example mypage"));
    };
    const long before = mypages();
    for (const char16_t* account : {u"Jabber", u"Quorvalen"}) {
        settings.account = account;
        const String id = String(u"s-") + account;
        form->calls().handleIncomingCall(id, u"bob@example.org/phone", false);
        form->calls().handleReleased(id, 1);
    }
    EXPECT_EQ(mypages() - before, 1) << "only after the own service's call";
}

TEST_F(MainFormBotTest, TypedCommandsAreAnsweredInTheBotsChat) {
    make();
    signIn();
    // Signed in, the account is taken as one of the own service's.
    settings.account = u"Quorvalen";
    QuorvalenStunIp relay(u"stun.example", u"3478");
    ASSERT_EQ(setStunList({relay, relay, relay}), 0);
    const size_t before = botWindow()->lines.size();
    form->onChatSend(botWindow(), u"#stunlist");
    // The typed line, then the answer: three relays, each line ending in "; " and a line break.
    EXPECT_EQ(botWindow()->lines.size(), before + 2);
    EXPECT_EQ(lastBotText(), String(u"# stun.example:3478; 0; 9999; \n# stun.example:3478; 0; 9999; \n"
                                    u"# stun.example:3478; 0; 9999; \n"));
    // "#setturn" without a port shows the typed line and answers nothing.
    form->onChatSend(botWindow(), u"#setturn stun.example");
    EXPECT_EQ(botWindow()->lines.size(), before + 3);
    EXPECT_EQ(lastBotText(), String(u"#setturn stun.example"));
}

TEST_F(MainFormBotTest, RelayListsStartAProbePassWhoseReportAndNewListRequestsGoToTheBot) {
    ZConnection network(false);
    connector.networkObject = &network;
    setTurnList({});
    make();
    signIn();
    settings.account = u"Quorvalen";
    // Fields that decode to no relay: the pass probes nothing, and its TURN list is poor.
    const auto listsArrive = [&] {
        reply(u"setmobile_response a b c d", kBot);
        return waitForRelayPass();
    };
    for (int n = 1; n <= 11; ++n) {
        ASSERT_TRUE(listsArrive());
    }
    EXPECT_EQ(commandsSent("stat_voice_relays"), 11);
    EXPECT_EQ(commandsSent("setmobile "), 10);

    // A new connection counts again.
    settings.account = u"Jabber";
    signIn();
    settings.account = u"Quorvalen";
    ASSERT_TRUE(listsArrive());
    EXPECT_EQ(commandsSent("setmobile "), 1);
    EXPECT_EQ(commandsSent("stat_voice_relays "), 1);

    // A call that lost its transport starts a pass too.
    form->commandHooks().probeRelaysAfterCallFailure();
    ASSERT_TRUE(form->relays().passRunning());
    ASSERT_TRUE(waitForRelayPass());
    EXPECT_EQ(commandsSent("stat_voice_relays "), 2);
}

}  // namespace
