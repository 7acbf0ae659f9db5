#include "RecordingListener.h"
#include "XmppTestSupport.h"
#include "servers/EjabberdServer.h"
#include "servers/ProsodyServer.h"
#include "servers/SlixmppPeer.h"

#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using quorvalen::FastXmpp;
using quorvalen::String;
using xmpptest::RecordingListener;

/// One account signed in to a test server through STARTTLS, with the events it heard.
class Account {
public:
    Account(testservers::XmppTestServer& server, ZConnection& network, const char* user,
            const std::function<void(quorvalen::XmppConnectionSettings&)>& adjust = {})
        : server_(server) {
        setenv("SSL_CERT_FILE", server.caFile().c_str(), 1);
        EXPECT_TRUE(server.addUser(user, "secret-of-" + std::string(user))) << server.failure();
        quorvalen::XmppConnectionSettings settings = xmpptest::aliceAt(server.starttlsPort(), &network);
        settings.username = String::fromUtf8(std::string(user) + "@" + server.domain());
        settings.password = String::fromUtf8("secret-of-" + std::string(user));
        if (adjust) {
            adjust(settings);
        }
        engine_ = std::make_unique<FastXmpp>(&listener_, String(u"tls_always"), false, settings);
        engine_->resume();
        ready_ = listener_.waitFor("onXmppReady");
    }
    ~Account() {
        // A connection that stayed up until the end ends only with the stop: no error reached the listener.
        EXPECT_EQ(listener_.line("onXmppError "), "") << listener_.text();
        engine_->stop();
    }

    /// Signed in and available with an initial presence.
    bool online() {
        if (ready_ && engine_->sendInitialPresence(u"")) {
            return true;
        }
        ADD_FAILURE() << "not signed in:\n" << listener_.text() << server_.log();
        return false;
    }
    FastXmpp& operator*() { return *engine_; }
    FastXmpp* operator->() { return engine_.get(); }
    RecordingListener& heard() { return listener_; }
    /// Waits for events starting with the prefix and containing the text (count of them); reports what was
    /// heard if they do not come.
    bool hears(const std::string& prefix, const std::string& contains, size_t count = 1) {
        if (listener_.waitFor(prefix, contains, std::chrono::seconds(15), count)) {
            return true;
        }
        ADD_FAILURE() << "no " << prefix << " with " << contains << " in:\n" << listener_.text();
        return false;
    }

private:
    testservers::XmppTestServer& server_;
    RecordingListener listener_;
    std::unique_ptr<FastXmpp> engine_;
    bool ready_ = false;
};

class SendersOnProsodyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.start()) << server_.failure(); }

    testservers::ProsodyServer server_;
    ZConnection network_{false};
};

// Two accounts add each other: the first asks, the second grants and asks back, the first grants on its
// own without asking its user. Then each sees the other's status text and show, and the invisible status,
// which this server refuses as a type, makes the first appear offline.
TEST_F(SendersOnProsodyTest, ContactsAddEachOtherAndSeeTheirPresence) {
    Account alice(server_, network_, "alice");
    Account bob(server_, network_, "bob");
    ASSERT_TRUE(alice.online() && bob.online());

    ASSERT_TRUE(alice->addContactNamed(u"bob@localhost", u"Bob"));
    ASSERT_TRUE(alice.hears("onXmppRoster", "name='Bob'"));
    ASSERT_TRUE(bob.hears("onXmppSubscribe", "alice@localhost"));
    ASSERT_TRUE(bob->allowAndRequestSubscription(u"alice@localhost"));
    ASSERT_TRUE(alice.hears("onXmppRoster", "subscription='both'"));
    ASSERT_TRUE(bob.hears("onXmppRoster", "subscription='both'"));
    EXPECT_EQ(alice.heard().line("onXmppSubscribe"), "");

    ASSERT_TRUE(alice->setPresence(u"out & about", 3, 5));
    EXPECT_TRUE(bob.hears("onXmppPresence", "<status>out &amp; about</status>"));
    EXPECT_NE(bob.heard().line("onXmppPresence", "out &amp;").find("<show>away</show>"), std::string::npos);
    ASSERT_TRUE(bob->setPresence(u"coding", 2, 1));
    EXPECT_TRUE(alice.hears("onXmppPresence", "<status>coding</status>"));

    ASSERT_TRUE(alice->setPresence(u"", 6, 5));
    EXPECT_TRUE(bob.hears("onXmppPresence", "type='unavailable'"));
    ASSERT_TRUE(alice->setPresence(u"back", 1, 5));
    EXPECT_TRUE(bob.hears("onXmppPresence", "<status>back</status>"));

    // The grant was used up: the next request from that contact goes to the user.
    ASSERT_TRUE(alice->removeContact(u"bob@localhost"));
    ASSERT_TRUE(alice.hears("onXmppRoster", "subscription='remove'"));
    ASSERT_TRUE(bob->allowAndRequestSubscription(u"alice@localhost"));
    EXPECT_TRUE(alice.hears("onXmppSubscribe", "bob@localhost"));
}

// A message with chat states goes both ways between the engine and another client; a body holding a
// character XML forbids arrives without it and the connection stays open.
TEST_F(SendersOnProsodyTest, MessagesAndChatStatesGoBothWays) {
    Account alice(server_, network_, "alice");
    ASSERT_TRUE(alice.online());
    ASSERT_TRUE(server_.addUser("bob", "bob-secret")) << server_.failure();
    testservers::SlixmppPeer bob;
    ASSERT_TRUE(bob.start(server_, "bob@localhost/peer", "bob-secret")) << bob.failure();

    alice->sendComposing(u"bob@localhost");
    EXPECT_TRUE(bob.waitFor("chatstate alice@localhost/quorvalen-Linux_1.0.0_")) << bob.output();
    EXPECT_TRUE(bob.waitFor(" composing")) << bob.output();
    ASSERT_TRUE(alice->sendChatMessage(u"bob@localhost", u"1 < 2 & \"3\"\x01 done"));
    EXPECT_TRUE(bob.waitFor(" chat 1 < 2 & \"3\" done")) << bob.output();
    EXPECT_TRUE(bob.waitFor(" active")) << bob.output();

    ASSERT_TRUE(bob.command("chatstate alice@localhost composing"));
    EXPECT_TRUE(alice.hears("onXmppComposeMessageStart", "bob@localhost/peer"));
    ASSERT_TRUE(bob.command("chatstate alice@localhost paused"));
    EXPECT_TRUE(alice.hears("onXmppComposeMessageStop", "bob@localhost/peer"));
    ASSERT_TRUE(bob.command("message alice@localhost hi <there>"));
    EXPECT_TRUE(alice.hears("onXmppMessage", "bob@localhost/peer hi <there>"));

    ASSERT_TRUE(alice->sendChatMessage(u"bob@localhost", u"still here"));
    EXPECT_TRUE(bob.waitFor(" chat still here")) << bob.output();
}

// A command to the service's bot carries its text escaped, and the bot's answer reaches the service
// message slot.
TEST_F(SendersOnProsodyTest, ServiceBotCommandIsAnswered) {
    ASSERT_TRUE(server_.addUser("service", "bot-secret")) << server_.failure();
    testservers::SlixmppPeer bot;
    ASSERT_TRUE(bot.start(server_, "service@localhost/bot", "bot-secret")) << bot.failure();
    Account alice(server_, network_, "alice", [](quorvalen::XmppConnectionSettings& settings) {
        settings.botJid = u"service@localhost";
    });
    ASSERT_TRUE(alice.online());

    ASSERT_TRUE(alice->sendHalvermossCommand(u"service@localhost/bot", u"mypage <now> & then"));
    EXPECT_TRUE(bot.waitFor("halvermoss alice@localhost/quorvalen-Linux_1.0.0_")) << bot.output();
    EXPECT_TRUE(bot.waitFor(" mypage <now> & then")) << bot.output();
    EXPECT_TRUE(alice.hears("onXmppHalvermossMessage", "re: mypage <now> & then service@localhost/bot"));
}

// Both accounts join one room and see each other; the owner talks, sets the subject, reads the owner
// list and changes the other occupant's role and affiliation, which the other one sees.
TEST_F(SendersOnProsodyTest, RoomJoinAndAdministration) {
    Account alice(server_, network_, "alice");
    Account bob(server_, network_, "bob");
    ASSERT_TRUE(alice.online() && bob.online());
    const String room(u"lobby@conference.localhost");

    ASSERT_TRUE(alice->joinRoom(room, u"Alice"));
    ASSERT_TRUE(alice.hears("onXmppGroupChatPresence", "from='lobby@conference.localhost/Alice'"));
    ASSERT_TRUE(bob->joinRoomWithPassword(room, u"Bob & Co", u""));
    EXPECT_TRUE(bob.hears("onXmppGroupChatPresence", "from='lobby@conference.localhost/Alice'"));
    EXPECT_TRUE(alice.hears("onXmppGroupChatPresence", "from='lobby@conference.localhost/Bob &amp; Co'"));

    ASSERT_TRUE(alice->sendGroupMessage(room, u"hello <all>"));
    EXPECT_TRUE(bob.hears("onXmppGroupMessage", "lobby@conference.localhost/Alice hello <all>"));
    ASSERT_TRUE(alice->setRoomSubject(room, u"Plans & dates"));
    EXPECT_TRUE(bob.hears("onXmppGroupMessage", "Plans & dates"));

    ASSERT_TRUE(alice->requestRoomAffiliationList(room, 4));
    EXPECT_TRUE(alice.hears("onXmppMucList", "jid='alice@localhost'"));

    ASSERT_TRUE(alice->setRoomRole(room + u"/Bob & Co", 1, u"hush"));
    EXPECT_TRUE(bob.hears("onXmppGroupChatPresence", "role='visitor'"));
    ASSERT_TRUE(alice->setRoomAffiliation(room + u"/Alice", u"bob@localhost", 2, u"welcome"));
    EXPECT_TRUE(bob.hears("onXmppGroupChatPresence", "affiliation='member'"));
    // Two lists asked back to back: each answer names the affiliation its own request asked for.
    ASSERT_TRUE(alice->requestRoomAffiliationList(room, 2));
    ASSERT_TRUE(alice->requestRoomAffiliationList(room, 4));
    EXPECT_TRUE(alice.hears("onXmppMucList lobby@conference.localhost 2 ", "jid='bob@localhost'"));
    EXPECT_TRUE(alice.hears("onXmppMucList lobby@conference.localhost 4 ", "jid='alice@localhost'", 2));
    ASSERT_TRUE(alice->setRoomAffiliationNoReason(room, u"bob@localhost", 1));
    EXPECT_TRUE(bob.hears("onXmppGroupChatPresence", "affiliation='outcast'"));
    EXPECT_TRUE(alice.hears("onXmppGroupChatPresence", "type='unavailable'"));

    ASSERT_TRUE(alice->leaveRoom(room, u"Alice"));
    EXPECT_TRUE(alice.hears("onXmppGroupChatPresence", "type='unavailable'", 2));
}

// A vCard with a photo, published by its owner, comes back to the owner and to another account; a vCard
// nobody has is answered in the error slot.
TEST_F(SendersOnProsodyTest, VCardWithPhotoIsFetched) {
    Account alice(server_, network_, "alice");
    Account bob(server_, network_, "bob");
    ASSERT_TRUE(alice.online() && bob.online());
    const std::string photo =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

    // Publishing is the application's own stanza; the engine only fetches.
    ASSERT_TRUE(alice->sendRaw(String::fromUtf8(
        "<iq type='set' id='publish'><vCard xmlns='vcard-temp'><FN>Alice A</FN><PHOTO><TYPE>image/png</TYPE>"
        "<BINVAL>" +
        photo + "</BINVAL></PHOTO></vCard></iq>")));
    ASSERT_TRUE(alice->requestOwnVCard());
    ASSERT_TRUE(alice.hears("onXmppVCard", "<FN>Alice A</FN>"));
    EXPECT_NE(alice.heard().line("onXmppVCard").find(photo), std::string::npos);

    ASSERT_TRUE(bob->requestVCard(u"alice@localhost"));
    ASSERT_TRUE(bob.hears("onXmppVCard alice@localhost", "<BINVAL>" + photo + "</BINVAL>"));
    ASSERT_TRUE(bob->requestVCard(u"nobody@conference.localhost"));
    EXPECT_TRUE(bob.hears("onXmppVCardError nobody@conference.localhost", "<error"));
}

// Discovery of the server, the directory search form and a search, the registration form, and the
// server's uptime command: each answer arrives in the slot of its request.
TEST_F(SendersOnProsodyTest, DiscoverySearchRegistrationAndCommandAnswers) {
    Account alice(server_, network_, "alice");
    ASSERT_TRUE(alice.online());

    ASSERT_TRUE(alice->requestDiscoItems(u"localhost", u""));
    EXPECT_TRUE(alice.hears("onXmppDiscoItems localhost", "conference.localhost"));
    ASSERT_TRUE(alice->requestDiscoInfo(u"localhost", u""));
    EXPECT_TRUE(alice.hears("onXmppDiscoInfo localhost", "jabber:iq:search"));
    ASSERT_TRUE(alice->requestDiscoInfo(u"conference.localhost", u""));
    EXPECT_TRUE(alice.hears("onXmppDiscoInfo conference.localhost", "http://jabber.org/protocol/muc"));
    ASSERT_TRUE(alice->requestDiscoItems(u"localhost", u"http://jabber.org/protocol/commands"));
    EXPECT_TRUE(alice.hears("onXmppDiscoItems localhost", "uptime"));
    ASSERT_TRUE(alice->requestDiscoInfo(u"nowhere.invalid", u""));
    EXPECT_TRUE(alice.hears("onXmppDiscoInfoError nowhere.invalid", "<error"));

    ASSERT_TRUE(alice->executeCommand(u"localhost", u"uptime", u"", u"execute", u""));
    EXPECT_TRUE(alice.hears("onXmppExecuteCommandResult localhost", "status='completed'"));
    EXPECT_NE(alice.heard().line("onXmppExecuteCommandResult").find("running for"), std::string::npos);
    ASSERT_TRUE(alice->executeCommand(u"localhost", u"no-such-command", u"", u"", u""));
    EXPECT_TRUE(alice.hears("onXmppExecuteCommandError localhost", "<error"));

    ASSERT_TRUE(alice->sendRaw(
        u"<iq type='set' id='publish'><vCard xmlns='vcard-temp'><NICKNAME>Wonderland</NICKNAME>"
        u"</vCard></iq>"));
    ASSERT_TRUE(alice->requestSearchForm(u"localhost"));
    EXPECT_TRUE(alice.hears("onXmppSearchForm localhost", "<nick/>"));
    // A search by one field alone, here the nickname, finds the accounts whose vCard holds it.
    ASSERT_TRUE(alice->submitSearchForm(u"localhost", u"<nick>wonder</nick><email/>"));
    EXPECT_TRUE(alice.hears("onXmppSearchResult localhost", "<nick>Wonderland</nick>"));

    ASSERT_TRUE(alice->requestRegisterForm(u"localhost"));
    EXPECT_TRUE(alice.hears("onXmppRegisterForm localhost", "<registered"));
    ASSERT_TRUE(
        alice->submitRegisterForm(u"localhost", u"<username>someone-else</username><password>x</password>"));
    EXPECT_TRUE(alice.hears("onXmppRegisterSubmitError localhost", "<error"));
}

// The second server: its directory search service and its ping command answer in their slots too.
TEST(SendersOnEjabberdTest, SearchAndPingCommandAnswers) {
    testservers::EjabberdServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    ZConnection network(false);
    Account alice(server, network, "alice");
    ASSERT_TRUE(alice.online());

    ASSERT_TRUE(alice->requestDiscoItems(u"localhost", u"http://jabber.org/protocol/commands"));
    EXPECT_TRUE(alice.hears("onXmppDiscoItems localhost", "ping"));
    ASSERT_TRUE(alice->executeCommand(u"localhost", u"ping", u"", u"", u""));
    EXPECT_TRUE(alice.hears("onXmppExecuteCommandResult localhost", "Pong"));

    ASSERT_TRUE(alice->requestSearchForm(u"vjud.localhost"));
    EXPECT_TRUE(alice.hears("onXmppSearchForm vjud.localhost", "jabber:x:data"));
    ASSERT_TRUE(
        alice->submitSearchForm(u"vjud.localhost",
                                u"<x xmlns='jabber:x:data' type='submit'><field var='user'><value>alice"
                                u"</value></field></x>"));
    EXPECT_TRUE(alice.hears("onXmppSearchResult vjud.localhost", "jabber:iq:search"));
}

}  // namespace
