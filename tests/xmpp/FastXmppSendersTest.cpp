/*
 * Checks the exact text that FastXmpp's senders write, the requests they leave waiting for an
 * answer, and the presence state they keep. An engine from CapturedEngine runs against captured
 * output: a test calls a sender, takes what was written since the last look, and compares it
 * whole, so spacing and attribute order count. Stanzas that do not depend on the own presence come
 * from one table, run once with a working connection and once with a closed one. Presence is
 * tested as sequences of steps on one engine, because each call changes what later ones send.
 * Taking the output after each call matters, or it would run into the next comparison.
 */
#include "CapturedEngine.h"

#include "xmpp/FastXmpp.h"
#include "xmpp/XmppNames.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using quorvalen::FastXmpp;
using quorvalen::String;
using xmpptest::CapturedEngine;
using xmpptest::RecordingListener;

// The capabilities element as the engine writes it, compared character by character, including the
// space inside ext='voice-v1 '. Broadcasts and probe answers have it first inside the presence,
// room joins and nick changes have it last.
const std::string kCaps =
    "<c node='http://www.google.com/xmpp/client/caps' ver='1.0.0.84' ext='voice-v1 ' "
    "ext2='cifSupport aesSupport' xmlns='http://jabber.org/protocol/caps'/>";

/// Request ids are a prefix of the engine followed by its counter. The id the request numbered `number`
/// gets, given the id of the one numbered `knownNumber` (the prefix may end in digits itself).
String requestId(const String& knownId, int knownNumber, int number) {
    // Cuts as many characters as the known number has digits, not all trailing digits. With the id
    // "x412" for number 12, two characters go and "x4" stays, so number 13 gives "x413"; stripping
    // every digit would lose the 4 of the prefix.
    String prefix = knownId.substring(0, knownId.length() - String::number(knownNumber).length());
    return prefix + String::number(number);
}

// Reads the engine's counter as a number. The callers rely on the next numbered stanza getting
// this value plus one. std::stoi throws if the text does not start with a number, so nextId has to
// give the counter without a textual prefix.
int counter(FastXmpp& engine) {
    return std::stoi(engine.nextId().toUtf8());
}

// One sender call with what it must write and record. Both table tests run the same rows, so a new
// row has to hold for a working connection and for a closed one.
struct Golden {
    // Shown when a check fails, but also compared: the test with the closed connection picks out
    // "composing" and "active" by name, so renaming those rows makes it expect a false they cannot
    // give.
    const char* name;
    // Returns the sender's own result; senders without one go through done().
    std::function<bool(FastXmpp&)> send;
    std::string text;        // "ID" in place of the request id
    int kind;                // the answer the request waits for; 0 for none
    // Stays nullptr when kind is 0, since the tests read it only for a waiting request. An empty
    // string is a real value here: the own vCard is asked without an addressee and is recorded
    // under the empty JID.
    const char16_t* target;  // the JID recorded with a waiting request
};

// Lets a sender without a result fit Golden::send. It returns true whatever happened to the write,
// so for these rows only the listener can tell of a failure.
bool done(const std::function<void()>& call) {
    call();
    return true;
}

// Every sender whose text does not depend on the own presence, as it goes out: values escaped (U+0001 and
// other characters XML forbids dropped), payloads unchanged, optional attributes only when given, and the
// requests that wait for an answer recorded under their id with its kind and addressee.
const std::vector<Golden>& goldenTable() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The rows run in order on one engine and must not set the own presence: the room join
    // rows expect an empty status and an empty photo hash.
    static const std::vector<Golden> table = {
        {"contact without name or group", [](FastXmpp& x) { return x.addContact(u"bob@localhost"); },
         "<presence to='bob@localhost' type='subscribe'/><iq type='set' id='ID'><query "
         "xmlns='jabber:iq:roster'>"
         "<item jid='bob@localhost'><group></group></item></query></iq>",
         0, nullptr},
        {"contact with name and group",
         [](FastXmpp& x) { return x.addContactWithGroup(u"o'neil@x", u"Bob <B>", u"Friends & \"Co\""); },
         "<presence to='o&apos;neil@x' type='subscribe'/><iq type='set' id='ID'><query "
         "xmlns='jabber:iq:roster'>"
         "<item jid='o&apos;neil@x' name='Bob &lt;B&gt;'><group>Friends &amp; &quot;Co&quot;</group></item>"
         "</query></iq>",
         0, nullptr},
        {"contact with name only", [](FastXmpp& x) { return x.addContactNamed(u"bob@x", u"Bob"); },
         "<presence to='bob@x' type='subscribe'/><iq type='set' id='ID'><query xmlns='jabber:iq:roster'>"
         "<item jid='bob@x' name='Bob'><group></group></item></query></iq>",
         0, nullptr},
        {"contact update with empty name", [](FastXmpp& x) { return x.updateContact(u"bob@x", u"", u"G&"); },
         "<iq type='set' id='ID'><query xmlns='jabber:iq:roster'><item jid='bob@x' name='' "
         "><group>G&amp;</group>"
         "</item></query></iq>",
         0, nullptr},
        {"contact removal", [](FastXmpp& x) { return x.removeContact(u"bob@x"); },
         "<iq type='set' id='ID' ><query xmlns='jabber:iq:roster'><item jid='bob@x' "
         "subscription='remove'></item>"
         "</query></iq>",
         0, nullptr},
        {"chat message",
         [](FastXmpp& x) { return x.sendChatMessage(u"bob@x/r", u"a<b & \"c\" it's\nnext\x01 \u00e9"); },
         "<message to='bob@x/r' type='chat' ><body>a&lt;b &amp; &quot;c&quot; it&apos;s\nnext \xc3\xa9</body>"
         "<active xmlns='http://jabber.org/protocol/chatstates'/></message>",
         0, nullptr},
        {"composing", [](FastXmpp& x) { return done([&] { x.sendComposing(u"b&b@x"); }); },
         "<message to='b&amp;b@x' type='chat'><composing "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>",
         0, nullptr},
        {"active", [](FastXmpp& x) { return done([&] { x.sendActive(u"bob@x"); }); },
         "<message to='bob@x' type='chat'><active xmlns='http://jabber.org/protocol/chatstates'/></message>",
         0, nullptr},
        {"subscription denied", [](FastXmpp& x) { return x.denySubscription(u"o'neil@x"); },
         "<presence to='o&apos;neil@x' type='unsubscribed'/>", 0, nullptr},
        {"subscription allowed", [](FastXmpp& x) { return x.allowSubscription(u"bob@x"); },
         "<presence to='bob@x' type='subscribed'/>", 0, nullptr},
        {"subscription allowed and asked for",
         [](FastXmpp& x) { return x.allowAndRequestSubscription(u"<b>@x"); },
         "<presence to='&lt;b&gt;@x' type='subscribe'/><presence to='&lt;b&gt;@x' type='subscribed'/>", 0,
         nullptr},
        {"room join without password", [](FastXmpp& x) { return x.joinRoom(u"room@conf", u"Al"); },
         "<presence to='room@conf/Al'><x xmlns='http://jabber.org/protocol/muc'></x><status></status>"
         "<x xmlns='vcard-temp:x:update'><photo></photo></x>" +
             kCaps + "</presence>",
         0, nullptr},
        {"room join with password",
         [](FastXmpp& x) { return x.joinRoomWithPassword(u"room@conf", u"A'l", u"p&w"); },
         "<presence to='room@conf/A&apos;l'><x "
         "xmlns='http://jabber.org/protocol/muc'><password>p&amp;w</password>"
         "</x><status></status><x xmlns='vcard-temp:x:update'><photo></photo></x>" +
             kCaps + "</presence>",
         0, nullptr},
        {"room leave", [](FastXmpp& x) { return x.leaveRoom(u"room@conf", u"A&l"); },
         "<presence to='room@conf/A&amp;l' type='unavailable'/>", 0, nullptr},
        {"room message", [](FastXmpp& x) { return x.sendGroupMessage(u"room@conf", u"1 < 2"); },
         "<message to='room@conf' type='groupchat' ><body>1 &lt; 2</body></message>", 0, nullptr},
        {"room subject", [](FastXmpp& x) { return x.setRoomSubject(u"room@conf", u"Q&A"); },
         "<message to='room@conf' type='groupchat' ><subject>Q&amp;A</subject></message>", 0, nullptr},
        {"occupant role", [](FastXmpp& x) { return x.setRoomRole(u"room@conf/Ni/ck'", 3, u"<why>"); },
         "<iq id='ID' to='room@conf' type='set'><query xmlns='http://jabber.org/protocol/muc#admin'>"
         "<item nick='Ni/ck&apos;' role='moderator'><reason>&lt;why&gt;</reason></item></query></iq>",
         0, nullptr},
        {"role of an occupant JID without nick",
         [](FastXmpp& x) { return x.setRoomRole(u"room@conf", 9, u""); },
         "<iq id='ID' to='room@conf' type='set'><query xmlns='http://jabber.org/protocol/muc#admin'>"
         "<item nick='' role='none'><reason></reason></item></query></iq>",
         0, nullptr},
        {"affiliation, addressed to the room without resource",
         [](FastXmpp& x) { return x.setRoomAffiliation(u"room@conf/Nick", u"o'neil@x", 4, u"a&b"); },
         "<iq id='ID' to='room@conf' type='set'><query xmlns='http://jabber.org/protocol/muc#admin'>"
         "<item jid='o&apos;neil@x' affiliation='owner'><reason>a&amp;b</reason></item></query></iq>",
         0, nullptr},
        {"affiliation without reason, addressed as given",
         [](FastXmpp& x) { return x.setRoomAffiliationNoReason(u"room@conf/Nick", u"b<@x", 0); },
         "<iq id='ID' to='room@conf/Nick' type='set'><query xmlns='http://jabber.org/protocol/muc#admin'>"
         "<item jid='b&lt;@x' affiliation='none'/></query></iq>",
         0, nullptr},
        {"affiliation list", [](FastXmpp& x) { return x.requestRoomAffiliationList(u"room@conf", 1); },
         "<iq id='ID' to='room@conf' type='get'><query xmlns='http://jabber.org/protocol/muc#admin'>"
         "<item affiliation='outcast'/></query></iq>",
         FastXmpp::kMucAdminList, u"room@conf"},
        {"vCard of a contact", [](FastXmpp& x) { return x.requestVCard(u"o'neil@x"); },
         "<iq to='o&apos;neil@x' type='get' id='ID'><vCard xmlns='vcard-temp'/></iq>", FastXmpp::kVCard,
         u"o'neil@x"},
        {"own vCard", [](FastXmpp& x) { return x.requestOwnVCard(); },
         "<iq type='get' id='ID'><vCard xmlns='vcard-temp'/></iq>", FastXmpp::kVCard, u""},
        {"disco items without node", [](FastXmpp& x) { return x.requestDiscoItems(u"localhost", u""); },
         "<iq id='ID' to='localhost' type='get'><query xmlns='http://jabber.org/protocol/disco#items' "
         "/></iq>",
         FastXmpp::kDiscoItems, u"localhost"},
        {"disco items with node", [](FastXmpp& x) { return x.requestDiscoItems(u"pub@x", u"a&b"); },
         "<iq id='ID' to='pub@x' type='get'><query xmlns='http://jabber.org/protocol/disco#items' "
         "node='a&amp;b'/></iq>",
         FastXmpp::kDiscoItems, u"pub@x"},
        {"disco info", [](FastXmpp& x) { return x.requestDiscoInfo(u"o'neil@x/r", u""); },
         "<iq id='ID' to='o&apos;neil@x/r' type='get'><query xmlns='http://jabber.org/protocol/disco#info' />"
         "</iq>",
         FastXmpp::kDiscoInfo, u"o'neil@x/r"},
        {"registration form", [](FastXmpp& x) { return x.requestRegisterForm(u"gw.x"); },
         "<iq id='ID' to='gw.x' type='get'><query xmlns='jabber:iq:register'/></iq>", FastXmpp::kRegisterForm,
         u"gw.x"},
        {"registration submit, payload unchanged",
         [](FastXmpp& x) { return x.submitRegisterForm(u"gw.x", u"<username>a&amp;b</username>"); },
         "<iq id='ID' to='gw.x' type='set'><query xmlns='jabber:iq:register'><username>a&amp;b</username>"
         "</query></iq>",
         FastXmpp::kRegisterSubmit, u"gw.x"},
        {"command with node only",
         [](FastXmpp& x) { return x.executeCommand(u"x", u"up&time", u"", u"", u""); },
         "<iq id='ID' to='x' type='set'><command xmlns='http://jabber.org/protocol/commands' "
         "node='up&amp;time'>"
         "</command></iq>",
         FastXmpp::kExecuteCommand, u"x"},
        {"command with session and action",
         [](FastXmpp& x) {
             // The arguments are addressee, node, session, action and payload. The session id is
             // an attribute value and gets escaped, s'1 becoming s&apos;1, while the payload is
             // already XML and must go in as it is.
             return x.executeCommand(u"x", u"n", u"s'1", u"next",
                                     u"<x xmlns='jabber:x:data' type='submit'/>");
         },
         "<iq id='ID' to='x' type='set'><command xmlns='http://jabber.org/protocol/commands' node='n' "
         "sessionid='s&apos;1' action='next'><x xmlns='jabber:x:data' type='submit'/></command></iq>",
         FastXmpp::kExecuteCommand, u"x"},
        {"command with empty node",
         [](FastXmpp& x) { return x.executeCommand(u"", u"", u"", u"cancel", u""); },
         "<iq id='ID' to='' type='set'><command xmlns='http://jabber.org/protocol/commands' node='' "
         "action='cancel'></command></iq>",
         FastXmpp::kExecuteCommand, u""},
        {"search form", [](FastXmpp& x) { return x.requestSearchForm(u"vjud.x"); },
         "<iq id='ID' to='vjud.x' type='get'><query xmlns='jabber:iq:search'/></iq>", FastXmpp::kSearchForm,
         u"vjud.x"},
        {"search submit", [](FastXmpp& x) { return x.submitSearchForm(u"vjud.x", u"<nick>b*</nick>"); },
         "<iq id='ID' to='vjud.x' type='set'><query xmlns='jabber:iq:search'><nick>b*</nick></query></iq>",
         FastXmpp::kSearchSubmit, u"vjud.x"},
        {"service bot command",
         [](FastXmpp& x) { return x.sendHalvermossCommand(u"service@q.example", u"a<b&c"); },
         "<iq id='ID' type='set' to='service@q.example'><halvermoss "
         "xmlns:ses='http://www.quorvalen.example/session'>"
         "<body>a&lt;b&amp;c</body></halvermoss></iq>",
         0, nullptr},
    };
    return table;
}

// Uses one engine for the whole table, so a row that left unread output or a stray listener event
// behind would show up as well.
TEST(FastXmppSendersTest, BuildersWriteTheirTextsAndRecordWaitingRequests) {
    CapturedEngine captured;
    FastXmpp& engine = captured.engine();
    for (const Golden& row : goldenTable()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.send(engine));
        // Declared inside the loop, so a row whose stanza has no id is not checked with the id of
        // the row before it.
        String id;
        // Has to run before the lookups below: it fills in the id that the engine chose and puts
        // "ID" in its place in the text.
        EXPECT_EQ(captured.sentWithId(id), row.text);
        if (row.kind != 0) {
            // Recorded with the JID asked: an answer from anyone else does not match.
            EXPECT_EQ(engine.takePending(id, u"stranger@elsewhere"), 0);
            // Finds the entry only if the attempt with the wrong JID left it in place. A matching
            // take hands out the kind and removes the entry.
            EXPECT_EQ(engine.takePending(id, row.target), row.kind);
        }
        // Gives 0 for two reasons: rows of kind 0 must not have recorded anything, and the entry
        // of a waiting row has just been taken.
        EXPECT_EQ(engine.takePending(id, String()), 0);
    }
    // Neither a successful write nor a lookup that finds nothing may raise an event.
    EXPECT_EQ(captured.listener().lines(), std::vector<std::string>());
}

// Requests sent back to back get consecutive ids, each recorded with its own kind.
TEST(FastXmppSendersTest, ConsecutiveRequestsGetConsecutiveIds) {
    CapturedEngine captured;
    FastXmpp& engine = captured.engine();
    // Read before the first request, because both expected ids are counted from here. If it is 7,
    // the first id must end in 8 and the second must be the same prefix followed by 9.
    int before = counter(engine);
    String first;
    String second;
    ASSERT_TRUE(engine.requestDiscoInfo(u"localhost", u""));
    // Taken before the second request is sent, so that each captured text holds a single id.
    captured.sentWithId(first);
    ASSERT_TRUE(engine.requestDiscoItems(u"localhost", u""));
    captured.sentWithId(second);
    EXPECT_TRUE(first.endsWith(String::number(before + 1))) << first.toUtf8();
    EXPECT_EQ(second, requestId(first, before + 1, before + 2));
    // The later request is taken first: entries are found by id, not in the order they were sent,
    // and taking one leaves the other alone.
    EXPECT_EQ(engine.takePending(second, u"localhost"), FastXmpp::kDiscoItems);
    EXPECT_EQ(engine.takePending(first, u"localhost"), FastXmpp::kDiscoInfo);
    EXPECT_EQ(engine.takePending(first, u"localhost"), 0);
}

// Once the connection is gone every sender reports the write's failure once and returns false; a request
// that waits for an answer stays recorded.
TEST(FastXmppSendersTest, FailedWritesAreReportedAndKeepTheRequestRecorded) {
    // The first request is sent while the connection still works, because its captured text is the
    // only source for the id prefix. After the close no id can be read from the output, so the ids
    // are computed from that one.
    CapturedEngine captured;
    FastXmpp& engine = captured.engine();
    int firstNumber = counter(engine) + 1;
    String firstId;
    ASSERT_TRUE(engine.requestDiscoInfo(u"localhost", u""));
    captured.sentWithId(firstId);
    // Closes the connection underneath the stream without stopping the engine, so that the senders
    // run into a failing write.
    engine.stream().connection().close();
    for (const Golden& row : goldenTable()) {
        SCOPED_TRACE(row.name);
        // Recorded requests and the other numbered stanzas share one counter.
        String recordedId = requestId(firstId, firstNumber, counter(engine) + 1);
        // The expected id above is worked out before this call, since sending moves the counter
        // on. For example, if the counter reads 20, the row's request is looked up under number
        // 21.
        bool result = row.send(engine);
        std::string name = row.name;
        // These two rows return true from done() even when the write fails, so only their error
        // event is checked.
        if (name != "composing" && name != "active") {
            EXPECT_FALSE(result);
        }
        // Asserted rather than expected, because calling back() on an empty list is undefined.
        ASSERT_FALSE(captured.listener().lines().empty());
        EXPECT_EQ(captured.listener().lines().back(), "onXmppError -1");
        if (row.kind != 0) {
            // The kind is still found although nothing went out, so a failed write does not take
            // the entry back.
            EXPECT_EQ(engine.takePending(recordedId, row.target), row.kind);
        }
    }
    // Together with the check in the loop this proves one error per row. It matters for rows that
    // send two stanzas, such as a new contact with its presence and its roster request: they too
    // must report a single failure.
    EXPECT_EQ(captured.listener().lines().size(), goldenTable().size());
}

// With an empty hash the photo element is still written, just without text; it is not left out.
std::string photo(const std::string& hash) {
    return "<x xmlns='vcard-temp:x:update'><photo>" + hash + "</photo></x>";
}

// Puts the capabilities directly after the start tag, with the remaining elements following. Room
// presences use another order and are therefore written out in the tests.
std::string presence(const std::string& start, const std::string& rest) {
    return start + kCaps + rest + "</presence>";
}

// One action in a sequence. The result of the sender is dropped, so a step checks only the output;
// an empty text means that the step must write nothing.
struct Step {
    const char* name;
    std::function<void(FastXmpp&)> act;
    std::string text;  // everything the step wrote, "ID" in place of a request id
};

// Runs the steps in order on the same engine, so each one starts from the state the earlier ones
// left. Reordering or removing a step changes what the later ones must write.
void runSteps(CapturedEngine& captured, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(captured.engine());
        String id;
        // Also empties the captured output for the next step, which is how a step that writes
        // nothing can be told from one that repeats the last presence.
        EXPECT_EQ(captured.sentWithId(id), step.text);
    }
}

// The stored presence goes into every later presence: broadcasts, the answer to a probe, the avatar hash,
// room joins and nick changes; an unchanged hash sends nothing.
TEST(FastXmppSendersTest, OwnPresenceCarriesTheStoredState) {
    CapturedEngine captured;
    // The show numbers appear here as 2 dnd, 3 away, 4 chat and 5 xa; the initial presence has no
    // show element and priority 100. Room presences carry show, status and hash but no priority.
    // Withdrawing the hash is a change from "0123abcd" to empty, so it is broadcast.
    runSteps(
        captured,
        {
            {"initial", [](FastXmpp& x) { x.sendInitialPresence(u"Hi & <you>"); },
             presence("<presence>",
                      "<status>Hi &amp; &lt;you&gt;</status><priority>100</priority>" + photo(""))},
            {"dnd", [](FastXmpp& x) { x.setPresence(u"busy", 2, 5); },
             presence("<presence>",
                      "<show>dnd</show><status>busy</status><priority>5</priority>" + photo(""))},
            {"new hash", [](FastXmpp& x) { x.setPhotoHash(u"0123abcd"); },
             presence("<presence>",
                      "<show>dnd</show><status>busy</status><priority>5</priority>" + photo("0123abcd"))},
            {"same hash", [](FastXmpp& x) { x.setPhotoHash(u"0123abcd"); }, ""},
            {"probe answer", [](FastXmpp& x) { x.sendPresenceTo(u"b'ob@x/r"); },
             presence("<presence to= 'b&apos;ob@x/r'>",
                      "<show>dnd</show><status>busy</status><priority>5</priority>" + photo("0123abcd"))},
            {"room join", [](FastXmpp& x) { x.joinRoom(u"room@conf", u"Al"); },
             "<presence to='room@conf/Al'><x xmlns='http://jabber.org/protocol/muc'></x><show>dnd</show>"
             "<status>busy</status>" +
                 photo("0123abcd") + kCaps + "</presence>"},
            // The same state without the join element, which would make it a new join.
            {"room nick change", [](FastXmpp& x) { x.changeRoomNick(u"room@conf", u"A'l"); },
             "<presence to='room@conf/A&apos;l'><show>dnd</show><status>busy</status>" + photo("0123abcd") +
                 kCaps + "</presence>"},
            {"hash withdrawn", [](FastXmpp& x) { x.setPhotoHash(u""); },
             presence("<presence>",
                      "<show>dnd</show><status>busy</status><priority>5</priority>" + photo(""))},
            {"xa", [](FastXmpp& x) { x.setPresence(u"", 5, -1); },
             presence("<presence>", "<show>xa</show><status></status><priority>-1</priority>" + photo(""))},
            {"chat", [](FastXmpp& x) { x.setPresence(u"x", 4, 0); },
             presence("<presence>", "<show>chat</show><status>x</status><priority>0</priority>" + photo(""))},
            {"away", [](FastXmpp& x) { x.setPresence(u"gone", 3, 1); },
             presence("<presence>",
                      "<show>away</show><status>gone</status><priority>1</priority>" + photo(""))},
        });
    // The getters return the values of the last step, setPresence(u"gone", 3, 1).
    EXPECT_EQ(captured.engine().getShow(), 3);
    EXPECT_EQ(captured.engine().getPriority(), 1);
    EXPECT_EQ(captured.engine().getStatusText(), String(u"gone"));
    EXPECT_EQ(captured.listener().lines(), std::vector<std::string>());
}

// An account and what it must write while hidden, once to everybody and once to a single contact.
struct InvisibleCase {
    const char* name;
    const char16_t* account;
    // Given with or without a domain. When the account type is the generic "Jabber", the domain
    // after the @ decides which form of hiding is used.
    const char16_t* username;
    std::string broadcast;  // setPresence with show 6 (and the photo hash after it)
    // What sendPresenceTo writes after that broadcast. On the Google account it is a presence
    // without a type that carries the stored text, whereas the broadcast has an empty status.
    std::string probeAnswer;
};

// Builds the whole shared status request. Both recent lists are part of each one, whichever show
// is being set. The list arguments are finished status elements and the status text is inserted as
// given, so callers pass text that is already escaped.
std::string sharedStatusSet(const std::string& status, const std::string& show, const std::string& defaults,
                            const std::string& dnd, bool invisible) {
    return "<iq type='set' id='ID'><query xmlns='google:shared-status' version='2'><status>" + status +
           "</status><show>" + show + "</show><status-list show='default'>" + defaults +
           "</status-list><status-list show='dnd'>" + dnd + "</status-list><invisible value='" +
           (invisible ? "true" : "false") + "'/></query></iq>";
}

// Show 6 hides the user: with type 'invisible' on the service's own domain (any letter case), through the
// shared status on a Google account, and elsewhere, where servers refuse that type, as an unavailable
// presence. A room join is never typed: it shows the user to that room only.
TEST(FastXmppSendersTest, InvisibleStatusFollowsTheAccount) {
    // Holds no show element: show 6 is expressed by the presence type or the shared status, never
    // by a show value.
    const std::string tail = "<status>hidden</status><priority>7</priority>";
    const InvisibleCase cases[] = {
        {"other server", u"Jabber", u"alice@localhost", "<presence type='unavailable'/>",
         "<presence to='b&amp;b@x' type='unavailable'/>"},
        {"service account", u"Quorvalen", u"alice", presence("<presence type='invisible'>", tail + photo("")),
         presence("<presence to= 'b&amp;b@x' type='invisible'>", tail + photo(""))},
        {"service domain on a generic account", u"Jabber", u"alice@Quorvalen.Example",
         presence("<presence type='invisible'>", tail + photo("")),
         presence("<presence to= 'b&amp;b@x' type='invisible'>", tail + photo(""))},
        {"Google account", u"Google Talk", u"alice",
         presence("<presence>", "<status></status><priority>7</priority>" + photo("")) +
             sharedStatusSet("", "default", "", "", true),
         presence("<presence to= 'b&amp;b@x'>", tail + photo(""))},
    };
    for (const InvisibleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, as the account is chosen at construction and the stored
        // presence must start out empty.
        CapturedEngine captured(c.account, c.username);
        FastXmpp& engine = captured.engine();
        String id;
        engine.setPresence(u"hidden", 6, 7);
        // The id is replaced because the Google broadcast is a presence followed by a numbered
        // request; the other cases write only a presence.
        EXPECT_EQ(captured.sentWithId(id), c.broadcast);
        // The stored show stays 6 even where the presence went out as plain unavailable, so later
        // presences are still built for a hidden user.
        EXPECT_EQ(engine.getShow(), 6);
        engine.sendPresenceTo(u"b&b@x");
        EXPECT_EQ(captured.sent(), c.probeAnswer);
        // The join comes last to prove that it uses the stored text "hidden" but takes over no
        // type, even on the server where the two presences before it were unavailable.
        engine.joinRoom(u"room@conf", u"Al");
        EXPECT_EQ(captured.sent(),
                  "<presence to='room@conf/Al'><x xmlns='http://jabber.org/protocol/muc'></x>"
                  "<status>hidden</status>" +
                      photo("") + kCaps + "</presence>");
    }
}

// A Google account publishes its status through the shared status: chat and xa become default and away,
// the recent texts of default and dnd are kept newest first, five at most, without repeats, and an empty
// text changes no list.
TEST(FastXmppSendersTest, GoogleSharedStatusKeepsTheRecentTexts) {
    CapturedEngine captured(u"Google Talk", u"alice");
    FastXmpp& engine = captured.engine();
    // On this account the initial presence holds only the capabilities, and its text is neither
    // sent nor stored.
    engine.sendInitialPresence(u"ignored");
    EXPECT_EQ(captured.sent(), presence("<presence>", ""));
    EXPECT_EQ(engine.getStatusText(), String());

    // Joins the texts into status elements in the given order, newest first. It does not escape,
    // so a text such as a&b has to be passed as a&amp;b.
    auto statuses = [](std::initializer_list<const char*> texts) {
        std::string all;
        for (const char* text : texts) {
            all += std::string("<status>") + text + "</status>";
        }
        return all;
    };
    runSteps(captured, {
                           {"first", [](FastXmpp& x) { x.setPresence(u"a", 1, 3); },
                            presence("<presence>", "<status>a</status><priority>3</priority>" + photo("")) +
                                sharedStatusSet("a", "default", statuses({"a"}), "", false)},
                       });
    // A sixth distinct text pushes the oldest out.
    for (const char16_t* text : {u"b", u"c", u"d", u"e", u"f"}) {
        engine.setPresence(text, 1, 3);
        // Drops the output of these calls; otherwise the first step below would be compared with
        // five extra broadcasts.
        captured.sent();
    }
    // After e the list is full with e, d, c, b, a. Adding f first cuts it to e, d, c, b and then
    // puts f in front, so a is gone.
    EXPECT_EQ(engine.getDefaultStatusList(), quorvalen::Vector<String>({u"f", u"e", u"d", u"c", u"b"}));
    // A full list is cut to four before the text moves to the front, so a repeat drops the oldest too.
    runSteps(captured,
             {
                 {"repeat of a listed text, as chat", [](FastXmpp& x) { x.setPresence(u"c", 4, 3); },
                  presence("<presence>", "<status>c</status><priority>3</priority>" + photo("")) +
                      sharedStatusSet("c", "default", statuses({"c", "f", "e", "d"}), "", false)},
                 {"dnd", [](FastXmpp& x) { x.setPresence(u"a&b", 2, 3); },
                  presence("<presence>",
                           "<show>dnd</show><status>a&amp;b</status><priority>3</priority>" + photo("")) +
                      sharedStatusSet("a&amp;b", "dnd", statuses({"c", "f", "e", "d"}), statuses({"a&amp;b"}),
                                      false)},
                 {"empty text", [](FastXmpp& x) { x.setPresence(u"", 1, 3); },
                  presence("<presence>", "<status></status><priority>3</priority>" + photo("")) +
                      sharedStatusSet("", "default", statuses({"c", "f", "e", "d"}), statuses({"a&amp;b"}),
                                      false)},
                 {"xa", [](FastXmpp& x) { x.setPresence(u"gone", 5, 3); },
                  presence("<presence>",
                           "<show>away</show><status>gone</status><priority>3</priority>" + photo("")) +
                      sharedStatusSet("gone", "away", statuses({"c", "f", "e", "d"}), statuses({"a&amp;b"}),
                                      false)},
             });
    // The stored show is still 5, although both the presence and the shared status were sent as
    // away.
    EXPECT_EQ(engine.getShow(), 5);
    // Repeating c cut f, e, d, c, b to f, e, d, c and moved c to the front, which lost b. The
    // empty text and the xa text "gone" did not enter the list, while the chat text did, because
    // chat counts as default.
    EXPECT_EQ(engine.getDefaultStatusList(), quorvalen::Vector<String>({u"c", u"f", u"e", u"d"}));
    // The list keeps the text as the user typed it; escaping happens only when the request is
    // written.
    EXPECT_EQ(engine.getDndStatusList(), quorvalen::Vector<String>({u"a&b"}));
    // Below five entries nothing is cut: the repeat only moves.
    engine.setPresence(u"e", 1, 3);
    captured.sent();
    // Starting from the four entries c, f, e, d, the text e is moved to the front and the others
    // keep their order.
    EXPECT_EQ(engine.getDefaultStatusList(), quorvalen::Vector<String>({u"e", u"c", u"f", u"d"}));
}

// Adding a contact grants its own subscription request once; removing the contact withdraws the grant.
TEST(FastXmppSendersTest, AutomaticGrantIsUsedOnce) {
    CapturedEngine captured;
    FastXmpp& engine = captured.engine();
    ASSERT_TRUE(engine.addContact(u"bob@x"));
    // The variant with a name must leave a grant just like the plain one. Carol's is not taken
    // before the removal, so that the last check has something to withdraw.
    ASSERT_TRUE(engine.addContactNamed(u"carol@x", u"Carol"));
    // JIDs are compared with their letter case, and a miss must not use up the grant, which the
    // next line still finds.
    EXPECT_FALSE(engine.takeAutoAllow(u"Bob@x"));
    EXPECT_TRUE(engine.takeAutoAllow(u"bob@x"));
    EXPECT_FALSE(engine.takeAutoAllow(u"bob@x"));
    // Without this call the check below would get true, since carol's grant is still unused.
    ASSERT_TRUE(engine.removeContact(u"carol@x"));
    EXPECT_FALSE(engine.takeAutoAllow(u"carol@x"));
}

}  // namespace
