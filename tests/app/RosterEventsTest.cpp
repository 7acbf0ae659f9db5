#include "support/StringPrinter.h"

#include "app/CallQueue.h"
#include "app/ConnectionControl.h"
#include "app/ConnectionFakes.h"
#include "app/ContactListView.h"
#include "app/RosterElement.h"
#include "app/RosterEvents.h"
#include "app/RosterHost.h"
#include "base/XmlDocument.h"
#include "data/AvatarStore.h"
#include "data/Settings.h"
#include "data/TempConfigFolder.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/ManualTimerSource.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/FastXmppNullListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quorvalen;

namespace {

std::string utf8(const String& s) { return s.toUtf8(); }

/// A contact list that records each call as "<operation> <jid>[ refill]".
class RecordingContactList : public ContactListView {
public:
    void setListener(ContactListListener*) override {}
    void addContact(RosterElement* c, bool refillNow) override { record("add", c, refillNow); }
    void removeContact(RosterElement* c, bool refillNow) override { record("remove", c, refillNow); }
    void updateContact(RosterElement* c, bool refillNow) override { record("update", c, refillNow); }
    // Recorded with its code and not through record(), since a queued change has no refill flag.
    void queueChange(RosterElement* c, int code) override { calls.push_back("queue " + utf8(c->jid) + " " + std::to_string(code)); }
    void clear() override { calls.emplace_back("clear"); }
    void refill() override { calls.emplace_back("refill"); }
    bool changed() const override { return false; }
    // Settable by the test: -1 is no selection, while 0 or more makes refreshing queue its changes
    // instead of touching rows.
    int selection() const override { return selected; }
    void setOptions(bool, bool, bool, bool) override {}
    void setGoogleWording(bool) override {}
    void clearSelection() override {}
    void setFilter(const String&) override {}
    bool isListShown() const override { return true; }

    std::vector<std::string> calls;
    int selected = -1;

private:
    // The " refill" suffix appears when the list is asked to refill at once, so the expected
    // strings also check that flag and not just the operation.
    void record(const char* what, RosterElement* c, bool refillNow) {
        calls.push_back(std::string(what) + " " + utf8(c->jid) + (refillNow ? " refill" : ""));
    }
};

/// The rest of the controller as the roster concern sees it: one open chat window at most, recorded.
class RecordingRosterHost : public RosterHost {
public:
    // One info line as written to the chat, with the text in UTF-8 so that the isolate marks round
    // name and status can be compared.
    struct Line {
        std::string jid;
        std::string text;
        uint32_t colour;
    };
    ContactListView* contactList() override { return &list; }
    bool isDraining() const override { return draining; }
    void clearChatPeerJid(RosterElement* c) override { chat(c, "clear peer"); }
    // The full JID of the resource that went away is recorded with the call, as the contact alone
    // does not tell which one left.
    void chatPeerUnavailable(RosterElement* c, const String& from) override {
        chat(c, ("unavailable " + utf8(from)).c_str());
    }
    void updateChatCaption(RosterElement* c) override { chat(c, "caption"); }
    void appendChatInfoLine(RosterElement* c, const String& text, uint32_t colour) override {
        // The roster concern calls this for any contact; whether a chat window is open is the
        // host's knowledge. Lines for other contacts vanish here, as they would without a window.
        if (utf8(c->jid) == openChat) {
            lines.push_back({utf8(c->jid), utf8(text), colour});
        }
    }
    void refreshOccupant(RosterElement* c) override { occupants.push_back(utf8(c->jid)); }
    void addServiceBot() override { ++botAdds; }
    void requestRelayLists() override { ++relayRequests; }

    RecordingContactList list;
    bool draining = false;
    // Compared with the contact's jid, so it must be the bare JID in lower case. While a test
    // leaves it unset, no chat call or line is recorded.
    std::string openChat;
    // Kept in order of arrival: a test looks at the last entry to see that the chat hears of a
    // lost resource after the contact was updated.
    std::vector<std::string> chatCalls;
    std::vector<Line> lines;
    std::vector<std::string> occupants;
    int botAdds = 0;
    int relayRequests = 0;

private:
    // The filter for all window calls: what is not for the open chat leaves no trace.
    void chat(RosterElement* c, const char* what) {
        if (utf8(c->jid) == openChat) {
            chatCalls.emplace_back(what);
        }
    }
};

// Forty hexadecimal digits in small letters, the form in which a photo hash is accepted and stored
// unchanged.
constexpr const char* kHashA = "0123456789abcdef0123456789abcdef01234567";

/// The roster concern over a signed-in connection control (alice@example.test on a Jabber account), with
/// a fresh data folder and avatar store and a clock moved by hand.
class RosterEventsTest : public ::testing::Test {
protected:
    // The order matters: the services are filled in before the control is built, the control signs
    // in before RosterEvents is built on it, and RosterEvents gets references to the map and flags
    // that the tests read afterwards.
    RosterEventsTest() {
        // Timers run on a manual source, so no real time passes and a reconnect cannot fire in the
        // middle of a test.
        timers_ = std::make_unique<CommonTimerRegistry>(std::make_unique<ManualTimerSource>());
        reconnectTimer_ = std::make_unique<CommonTimer>(*timers_);
        settings_.account = u"Jabber";
        settings_.username = u"alice@example.test";
        settings_.password = u"secret";
        ConnectionServices services;
        services.queue = &queue_;
        services.timers = timers_.get();
        // Passed by address, so a test can change account or showAvatars after the sign-in and the
        // next stanza is handled under the new value.
        services.settings = &settings_;
        services.connector = &connector_;
        services.saveSettings = [] { return 0; };
        control_ = std::make_unique<ConnectionControl>(services, connectionHost_, contacts_, listener_,
                                                       *reconnectTimer_);
        control_->startConnection();
        control_->onXmppConnect();
        // Empties the queue of what the sign-in posted, so that the first stanza of a test starts
        // with nothing waiting.
        queue_.runPending();

        RosterServices roster;
        roster.settings = &settings_;
        roster.avatars = &avatars_;
        // Read at each call, so raising now_ moves the clock for the object already built.
        roster.now = [this] { return now_; };
        // A fixed answer in place of chance: a new contact's colour index is 2 in each run.
        roster.randomBelow = [](uint32_t) { return 2u; };
        roster_ = std::make_unique<RosterEvents>(roster, host_, contacts_, vcardHashes_, *control_, arrived_);
    }
    // RosterEvents was given a reference to *control_, so it goes first. Both go before the queue,
    // settings and connector that they were handed.
    ~RosterEventsTest() override {
        roster_.reset();
        control_.reset();
    }

    FakeConnection& connection() { return connector_.last(); }
    /// Runs the queue until it is empty (a handler's own posts run in the passes after it).
    void run() {
        // One pass is not enough: merging a roster may post the row refreshes as new records, and
        // the expected list calls appear after those have run. It ends at the first pass that ran
        // nothing.
        while (queue_.runPending() > 0) {
        }
    }
    /// Hands the stanza to the slot as the engine would and runs what it posted.
    void roster(const char* xml) {
        roster_->onXmppRoster(XmlDocument(String::fromUtf8(xml)));
        run();
    }
    void presence(const char* xml) {
        ++now_;  // each presence a second after the one before
        roster_->onXmppPresence(XmlDocument(String::fromUtf8(xml)));
        run();
    }
    void subscribe(const char* from) {
        roster_->onXmppSubscribe(String::fromUtf8(from));
        run();
    }
    // Looks up the key as it is written, without normalizing, so callers pass the bare JID in
    // lower case. The pointer is borrowed from the map and is good until the contact is removed.
    RosterElement* contact(const char* jid) {
        auto found = contacts_.find(String::fromUtf8(jid));
        return found == contacts_.end() ? nullptr : found->second.get();
    }
    /// bob (both) and carol (to) in the roster.
    void loadRoster() {
        roster("<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>"
               "<item jid='bob@example.test' name='Bob Smith' subscription='both'/>"
               "<item jid='carol@example.test' subscription='to'/></query></iq>");
        // Loading refreshes rows as well; forgetting those calls lets a test compare its own from
        // an empty record.
        host_.list.calls.clear();
    }

    TempConfigFolder folder_;
    // The queue, settings, connector and contacts are declared before control_ and roster_, which
    // hold pointers or references to them. Members are destroyed in reverse order, so what is used
    // outlives its users.
    CallQueue queue_;
    std::unique_ptr<CommonTimerRegistry> timers_;
    std::unique_ptr<CommonTimer> reconnectTimer_;
    Settings settings_;
    FakeConnector connector_;
    RecordingHost connectionHost_;
    FastXmppNullListener listener_;
    ContactMap contacts_;
    AvatarStore avatars_;
    // Bare JID to the photo hash for which a vCard was last asked; it keeps the same hash from
    // being asked for again.
    std::map<String, String> vcardHashes_;
    // Handed to RosterEvents by reference and turned true by a roster result.
    bool arrived_ = false;
    LocalTime now_ = 1000;
    RecordingRosterHost host_;
    std::unique_ptr<ConnectionControl> control_;
    std::unique_ptr<RosterEvents> roster_;
};

TEST_F(RosterEventsTest, RosterItemsBecomeContactsAndEachIsShown) {
    roster("<iq type='result' id='r1'><query xmlns='jabber:iq:roster' xmlns:gr='google:roster'>"
           "<item jid='Bob@Example.test/phone' name='Bob' subscription='both' mc='3' emc='5'><group>Work</group>"
           "<group>Friends</group></item>"
           "<item jid='hidden@example.test' gr:t='H' subscription='both'/>"
           "<item jid='dave@example.test' subscription='from' mc='x'/>"
           "<item jid='+15550100@quorvalen.example' subscription='both'/></query></iq>");
    // Four items came and three are stored: the one with gr:t='H' is left out altogether, and gets
    // no row either.
    ASSERT_EQ(contacts_.size(), 3u);
    EXPECT_EQ(contact("hidden@example.test"), nullptr);

    RosterElement* bob = contact("bob@example.test");
    ASSERT_NE(bob, nullptr);
    // The resource in the item's JID is dropped. The full address stays bare until a presence
    // brings a resource.
    EXPECT_EQ(bob->fullJid, String(u"bob@example.test"));
    EXPECT_EQ(bob->name, String(u"Bob"));
    // The first group wins; "Friends" is not kept.
    EXPECT_EQ(bob->group, String(u"Work"));
    // "both" is stored as 3; the push test below shows "from" as 1.
    EXPECT_EQ(bob->subscription, 3);
    // From mc='3' and emc='5': integer division makes 5 / 2 = 2, and 2 + 3 gives 5. An mc that is
    // not a number counts as 0, as dave shows.
    EXPECT_EQ(bob->activity, 5 / 2 + 3);
    EXPECT_EQ(bob->colorIndex, 2);

    RosterElement* dave = contact("dave@example.test");
    ASSERT_NE(dave, nullptr);
    EXPECT_EQ(dave->name, String(u"dave@example.test"));  // no name: the JID's display form
    EXPECT_EQ(dave->activity, 0);
    // Worked out from the JID, since the item itself says nothing about a network.
    EXPECT_EQ(contact("+15550100@quorvalen.example")->network, 8);

    // Every stored contact is refreshed in a record of its own, after the merge.
    EXPECT_EQ(host_.list.calls,
              (std::vector<std::string>{"remove bob@example.test", "add bob@example.test refill",
                                        "remove dave@example.test", "add dave@example.test refill",
                                        "remove +15550100@quorvalen.example",
                                        "add +15550100@quorvalen.example refill"}));
    EXPECT_TRUE(arrived_);
    EXPECT_TRUE(control_->rosterLoaded);
    EXPECT_EQ(host_.botAdds + host_.relayRequests, 0);  // a Jabber account has no service bot
}

TEST_F(RosterEventsTest, PushesMergeFromTheAccountOnlyAndARemovalTakesTheRowAway) {
    loadRoster();
    RosterElement* bob = contact("bob@example.test");
    // Values that no roster item carries. They are set by hand so that a merge which rebuilt the
    // contact, and so lost them, would show.
    bob->activity = 7;
    bob->show = 3;
    bob->fullJid = u"bob@example.test/home";

    // Not from the account: forged, ignored.
    roster("<iq type='set' from='mallory@example.test' id='p1'><query xmlns='jabber:iq:roster'>"
           "<item jid='bob@example.test' name='Evil' subscription='none'/></query></iq>");
    // The sender is another account, so neither the name nor the subscription may change, and no
    // row is refreshed.
    EXPECT_EQ(bob->name, String(u"Bob Smith"));
    EXPECT_TRUE(host_.list.calls.empty());

    // Without "from" and from the own bare JID: applied; fields of presence and activity stay.
    for (const char* from : {"", " from='alice@example.test/other'"}) {
        // The second round sends from a resource of the own account, which must count as the
        // account: the bare part is what is compared.
        const std::string xml = std::string("<iq type='set' id='p2'") + from +
                                "><query xmlns='jabber:iq:roster'><item jid='bob@example.test' name='Robert' "
                                "subscription='from'><group>Band</group></item></query></iq>";
        roster(xml.c_str());
        // The merge changes the element in place. Other code may hold this pointer, so replacing
        // the object would leave it dangling.
        EXPECT_EQ(contact("bob@example.test"), bob) << from;
        EXPECT_EQ(bob->name, String(u"Robert"));
        EXPECT_EQ(bob->subscription, 1);
        EXPECT_EQ(bob->group, String(u"Band"));
        EXPECT_EQ(bob->activity, 7);
        EXPECT_EQ(bob->show, 3);
        // Online under a resource, and still its row shows the new name.
        EXPECT_EQ(host_.list.calls, (std::vector<std::string>{"remove bob@example.test", "add bob@example.test refill"}));
        host_.list.calls.clear();
        // Puts the old name back, so that the second round has to apply the push itself and cannot
        // pass on what the first one left.
        bob->name = u"Bob Smith";
    }

    roster("<iq type='set' id='p3'><query xmlns='jabber:iq:roster'>"
           "<item jid='bob@example.test' subscription='remove'/></query></iq>");
    // The map has let go of the contact, so the pointer bob must not be used from here on.
    EXPECT_EQ(contact("bob@example.test"), nullptr);
    // A single removal that refills by itself, with no "add" after it as there is for a changed
    // contact.
    EXPECT_EQ(host_.list.calls, (std::vector<std::string>{"remove bob@example.test refill"}));
}

TEST_F(RosterEventsTest, OwnServiceRosterResultAddsTheBotAndAsksForRelaysOncePerSignIn) {
    // Changed after the fixture signed in as Jabber. It works because the account is read from the
    // settings when the roster result is handled.
    settings_.account = u"Quorvalen";
    loadRoster();
    EXPECT_EQ(host_.botAdds, 1);
    EXPECT_EQ(host_.relayRequests, 1);
    loadRoster();  // the next result of the same sign-in (a reconnect)
    EXPECT_EQ(host_.botAdds, 2);
    // The bot is added again on each result that lacks it, while the relay lists are asked for
    // once and the second result leaves the count at 1.
    EXPECT_EQ(host_.relayRequests, 1);
    roster("<iq type='result'><query xmlns='jabber:iq:roster'>"
           "<item jid='service@quorvalen.example' subscription='both'/></query></iq>");
    EXPECT_EQ(host_.botAdds, 2);  // it is in the roster now
}

TEST_F(RosterEventsTest, ResourcesAreTrackedAndTheBestOneIsTheContactsAddress) {
    loadRoster();
    RosterElement* bob = contact("bob@example.test");
    host_.openChat = "bob@example.test";

    presence("<presence from='bob@example.test/A'><status>at home</status></presence>");
    // One resource needs no map: its address, show and status sit in the contact itself. Code that
    // reads resources must therefore accept null for a contact who is online.
    EXPECT_EQ(bob->resources, nullptr);
    EXPECT_EQ(bob->fullJid, String(u"bob@example.test/A"));
    EXPECT_EQ(bob->show, 1);

    presence("<presence from='bob@example.test/B'><show>chat</show><status>on the phone</status></presence>");
    ASSERT_NE(bob->resources, nullptr);
    ASSERT_EQ(bob->resources->size(), 2u);
    // The map is made when the second resource appears, and the first one is moved into it from
    // the contact's fields with its status intact.
    EXPECT_EQ(bob->resources->at(u"bob@example.test/A").statusText, String(u"at home"));
    // At equal priority "chat" (4) ranks above plain available (1), so B becomes the contact's
    // address and lends it show and status.
    EXPECT_EQ(bob->fullJid, String(u"bob@example.test/B"));
    EXPECT_EQ(bob->show, 4);
    EXPECT_EQ(bob->statusText, String(u"on the phone"));

    presence("<presence from='bob@example.test/B' type='unavailable'/>");
    // The map stays, now with one entry, and the contact's fields are copied back from A. So null
    // and a map of one are both valid for a single resource.
    EXPECT_EQ(bob->resources->size(), 1u);
    EXPECT_EQ(bob->fullJid, String(u"bob@example.test/A"));
    EXPECT_EQ(bob->show, 1);
    EXPECT_EQ(bob->statusText, String(u"at home"));
    // The chat window drops the resource it wrote to whenever the resources changed, and hears which one
    // went away (it may have been typing).
    EXPECT_EQ(std::count(host_.chatCalls.begin(), host_.chatCalls.end(), "clear peer"), 2);
    EXPECT_EQ(std::count(host_.chatCalls.begin(), host_.chatCalls.end(), "unavailable bob@example.test/B"), 1);
    EXPECT_EQ(host_.chatCalls.back(), "unavailable bob@example.test/B") << "after the presence was taken";

    // Priority counts first: priority 5 away beats priority 0 free for chat.
    presence("<presence from='bob@example.test/C'><show>chat</show><priority>0</priority></presence>");
    // A and C are still online at priority 0, C free for chat. D is merely away, but its 5 puts it
    // first.
    presence("<presence from='bob@example.test/D'><show>away</show><priority>5</priority></presence>");
    EXPECT_EQ(bob->fullJid, String(u"bob@example.test/D"));
    EXPECT_EQ(bob->show, 3);
    EXPECT_EQ(bob->priority, 5);

    // Presences of strangers are dropped.
    presence("<presence from='eve@example.test/x'/>");
    // A presence does not create a contact; that is left to roster items and subscription
    // requests.
    EXPECT_EQ(contact("eve@example.test"), nullptr);
}

TEST_F(RosterEventsTest, CapabilitiesSetVoiceAndVideoAndGatewayContactsAlwaysTakeVoice) {
    roster("<iq type='result'><query xmlns='jabber:iq:roster'>"
           "<item jid='bob@example.test' subscription='both'/>"
           "<item jid='carol@example.test' subscription='both'/>"
           "<item jid='+15550100@quorvalen.example' subscription='both'/>"
           "<item jid='someone@quorvalen.example' subscription='both'/></query></iq>");
    // The features are words in a list: voice-v1 and video-v1 in "ext" set the call flags,
    // cifSupport and aesSupport come from "ext2". Words without a flag here, such as camera-v1, do
    // no harm.
    presence("<presence from='bob@example.test/A'><c xmlns='http://jabber.org/protocol/caps' node='n' ver='1' "
             "ext='pmuc-v1 voice-v1 video-v1 camera-v1' ext2='cifSupport aesSupport'/></presence>");
    RosterElement* bob = contact("bob@example.test");
    EXPECT_TRUE(bob->voice);
    EXPECT_TRUE(bob->video);
    EXPECT_TRUE(bob->cifSupport);
    EXPECT_TRUE(bob->aesSupport);

    // Carol's element is written with a namespace prefix and offers sharing alone, so neither call
    // flag may come on.
    presence("<presence from='carol@example.test/A'><caps:c xmlns:caps='http://jabber.org/protocol/caps' "
             "ext='share-v1'/></presence>");
    EXPECT_FALSE(contact("carol@example.test")->voice);
    EXPECT_FALSE(contact("carol@example.test")->video);

    // Neither presence has a capabilities element. The gateway's domain is enough for voice, for a
    // telephone number and for a plain name alike.
    for (const char* jid : {"+15550100@quorvalen.example", "someone@quorvalen.example"}) {
        const std::string xml = std::string("<presence from='") + jid + "/gw'/>";
        presence(xml.c_str());
        EXPECT_TRUE(contact(jid)->voice) << jid;
    }
}

// A contact online from several resources is called at one that advertised voice (video for a video call),
// whichever came first and whatever the contact's own flags say; once no resource offers voice, none is
// called. Equal priorities leave the order to the JIDs, where "zz" (the resource without voice) wins.
TEST_F(RosterEventsTest, CallsGoToAResourceThatAdvertisedThem) {
    struct Step {
        const char* resource;
        const char* ext;  ///< caps ext; null for an unavailable presence
        // Left at 0 in all rows but the last, so that there the rank and the capability disagree.
        const char* priority = "0";
    };
    struct Case {
        // The name shown when a row fails. Each row has a bare JID of its own, so no resource of
        // one row can reach the next.
        const char* what;
        const char* bare;
        bool calledBefore;  ///< the call code set the contact's voice flag before any presence
        std::vector<Step> steps;
        const char* voiceTo;  ///< resource, or "" for none
        const char* videoTo;
        // The contact's own voice flag expected at the end, which must agree with what its
        // resources offer.
        bool voice;
    };
    // In the last row zz has 9 but offers nothing, phone has 5 with voice, and cam has 0 with
    // both. Voice therefore goes to phone, the best of the two that offer it, and video to cam,
    // the one resource that has it.
    const Case cases[] = {
        {"the phone, then a client without voice", "c1@example.test", false,
         {{"phone", "voice-v1"}, {"zz", ""}}, "phone", "", true},
        {"a client without voice, then the phone", "c2@example.test", false,
         {{"zz", ""}, {"phone", "voice-v1"}}, "phone", "", true},
        {"called before, then a client without voice, then the phone", "c3@example.test", true,
         {{"zz", ""}, {"phone", "voice-v1"}}, "phone", "", true},
        {"a gateway user's client without voice, then its phone", "someone@quorvalen.example", false,
         {{"zz", ""}, {"phone", "voice-v1"}}, "phone", "", true},
        {"the phone leaves, the other stays", "c4@example.test", false,
         {{"phone", "voice-v1"}, {"zz", ""}, {"phone", nullptr}}, "", "", false},
        {"the phone comes back without voice", "c5@example.test", false,
         {{"phone", "voice-v1"}, {"phone", nullptr}, {"phone", ""}}, "", "", false},
        {"video at a camera that ranks below the phone", "c6@example.test", false,
         {{"cam", "voice-v1 video-v1"}, {"phone", "voice-v1", "5"}, {"zz", "", "9"}}, "phone", "cam", true},
    };
    std::string items;
    for (const Case& c : cases) {
        items += std::string("<item jid='") + c.bare + "' subscription='both'/>";
    }
    // All contacts are loaded in one roster result before the loop, so the rows differ by their
    // presences and not by how they were loaded.
    roster(("<iq type='result'><query xmlns='jabber:iq:roster'>" + items + "</query></iq>").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RosterElement* element = contact(c.bare);
        ASSERT_NE(element, nullptr);
        // Set before the first presence. A true here is a leftover that must not make zz, which
        // offers no voice, a call target.
        element->voice = c.calledBefore;
        for (const Step& step : c.steps) {
            const std::string from = std::string(c.bare) + "/" + step.resource;
            // Null and an empty list differ: null sends the resource offline, while an empty "ext"
            // keeps it online without any feature.
            const std::string xml =
                step.ext == nullptr
                    ? "<presence from='" + from + "' type='unavailable'/>"
                    : "<presence from='" + from + "'><priority>" + step.priority +
                          "</priority><c xmlns='http://jabber.org/protocol/caps' node='n' ver='1' ext='" +
                          step.ext + "'/></presence>";
            presence(xml.c_str());
        }
        // Builds the full JID to expect, or an empty string where no resource may be called.
        const auto target = [&](const char* resource) {
            return *resource == '\0' ? std::string() : std::string(c.bare) + "/" + resource;
        };
        EXPECT_EQ(voiceJid(element).toUtf8(), target(c.voiceTo));
        EXPECT_EQ(videoJid(element).toUtf8(), target(c.videoTo));
        // The flag follows the resources down as well as up: in the c4 row the phone set it, and
        // it must be false once the phone has left.
        EXPECT_EQ(element->voice, c.voice);
    }
}

TEST_F(RosterEventsTest, StatusChangesWriteALineOnlyIntoAnOpenChatRedWhenBusy) {
    loadRoster();
    host_.openChat = "bob@example.test";
    // Carol's status did change, but the open chat is Bob's, so no line may be recorded.
    presence("<presence from='carol@example.test/A'><status>lunch</status></presence>");
    presence("<presence from='bob@example.test/A'><status>at home</status></presence>");
    presence("<presence from='bob@example.test/A'><status>at home</status></presence>");  // unchanged
    presence("<presence from='bob@example.test/A'><show>dnd</show><status>meeting</status></presence>");
    presence("<presence from='bob@example.test/A'><show>away</show></presence>");  // emptied: no line
    // Bob sent four presences and two wrote a line: the first status and "meeting". The repeated
    // status and the emptied one wrote none.
    ASSERT_EQ(host_.lines.size(), 2u);
    // The name and the status are the contact's: each an isolate of its own in the program's sentence.
    EXPECT_EQ(host_.lines[0].text, "\u2068Bob\u2069: \u2068at home\u2069");
    EXPECT_EQ(host_.lines[0].colour, 0x777777u);
    EXPECT_EQ(host_.lines[1].text, "\u2068Bob\u2069: \u2068meeting\u2069");
    // The colour goes by the show that came with the status: red for "dnd", grey for the line
    // before it.
    EXPECT_EQ(host_.lines[1].colour, 0xC00000u);
    // The caption is refreshed for each of Bob's four presences, including the two that wrote no
    // line.
    EXPECT_EQ(std::count(host_.chatCalls.begin(), host_.chatCalls.end(), "caption"), 4);
}

TEST_F(RosterEventsTest, AVCardIsAskedForOnceForAGoodHashOfAnOrdinaryContact) {
    roster("<iq type='result'><query xmlns='jabber:iq:roster'>"
           "<item jid='bob@example.test' subscription='both'/><item jid='carol@example.test' subscription='both'/>"
           "<item jid='gw@quorvalen.example' subscription='both'/></query></iq>");
    const std::string photo = std::string("<x xmlns='vcard-temp:x:update'><photo>") + kHashA + "</photo></x>";
    struct Case {
        std::string xml;
        const char* hash;
        bool asked;
    };
    // The order of the rows matters, as contacts and asked hashes carry over. Bob's second
    // presence has a new status but the same hash, so nothing is asked for again.
    const Case cases[] = {
        {"<presence from='gw@quorvalen.example/x'>" + photo + "</presence>", kHashA, false},
        {"<presence from='carol@example.test/x'><x xmlns='vcard-temp:x:update'><photo>../../etc/passwd</photo></x>"
         "</presence>",
         "", false},
        {"<presence from='bob@example.test/x'>" + photo + "</presence>", kHashA, true},
        {"<presence from='bob@example.test/x'><status>again</status>" + photo + "</presence>", kHashA, false},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so a request made for an earlier presence cannot be taken for this
        // one's.
        connection().sent.clear();
        presence(c.xml.c_str());
        const String bare = bareJid(XmlDocument(String::fromUtf8(c.xml)).attribute("from"));
        // The gateway contact's hash is stored even though no vCard is asked for. Carol's text is
        // not a hash and is not kept, so it goes no further into the program.
        EXPECT_EQ(contacts_.at(bare)->photoHash, String::fromUtf8(c.hash)) << c.xml;
        EXPECT_EQ(connection().sent == std::vector<std::string>{"vcard"}, c.asked) << c.xml;
    }
    // Bob's is the one entry. The gateway contact and the bad hash must not be noted as asked,
    // since nothing was sent for them.
    EXPECT_EQ(vcardHashes_.size(), 1u);
    EXPECT_EQ(vcardHashes_[u"bob@example.test"], String(kHashA));

    // With avatars off nothing is asked for.
    vcardHashes_.clear();
    settings_.showAvatars = false;
    connection().sent.clear();
    presence("<presence from='carol@example.test/x'><x xmlns='vcard-temp:x:update'><photo>"
             "ABCDEF0123456789ABCDEF0123456789ABCDEF01</photo></x></presence>");
    // The setting stops the request, not the bookkeeping: the hash is still taken from the
    // presence, turned to small letters.
    EXPECT_EQ(contact("carol@example.test")->photoHash, String(u"abcdef0123456789abcdef0123456789abcdef01"));
    EXPECT_TRUE(connection().sent.empty());
}

TEST_F(RosterEventsTest, AnEmptyPhotoForgetsTheStoredHash) {
    loadRoster();
    // Stored straight in the avatar store, as if the picture had been fetched before, so there is
    // something to forget.
    avatars_.setAvatarHash(u"bob@example.test", String(kHashA));
    presence("<presence from='bob@example.test/x'><x xmlns='vcard-temp:x:update'/></presence>");
    EXPECT_EQ(avatars_.getAvatarHash(u"bob@example.test"), String(kHashA));  // no photo element: kept
    // Here the photo element is present but empty, which says that the contact has no picture.
    // That is different from leaving it out, which says nothing and must not cost the stored hash.
    presence("<presence from='bob@example.test/x'><x xmlns='vcard-temp:x:update'><photo/></x></presence>");
    EXPECT_EQ(avatars_.getAvatarHash(u"bob@example.test"), String());
}

TEST_F(RosterEventsTest, ASubscriptionRequestGivesOneInvitationRow) {
    loadRoster();
    subscribe("zoe@example.test/laptop");
    RosterElement* zoe = contact("zoe@example.test");
    ASSERT_NE(zoe, nullptr);
    EXPECT_TRUE(zoe->invitation);
    // A new contact made by a request shows as available (1) though no presence came. Carol below
    // was in the roster already and keeps her 0.
    EXPECT_EQ(zoe->show, 1);
    // The resource that asked is kept in the address, while the map key and the name use the bare
    // JID.
    EXPECT_EQ(zoe->fullJid, String(u"zoe@example.test/laptop"));
    EXPECT_EQ(zoe->name, String(u"zoe@example.test"));
    // It must count as a roster contact for its row, because contacts outside the roster are given
    // none.
    EXPECT_FALSE(zoe->notInRoster);
    EXPECT_EQ(host_.list.calls, (std::vector<std::string>{"remove zoe@example.test", "add zoe@example.test refill"}));

    host_.list.calls.clear();
    subscribe("zoe@example.test/phone");
    EXPECT_EQ(contact("zoe@example.test"), zoe);
    // The request from a second resource finds the invitation in place: the same element and no
    // further list calls, so the row does not flicker or double.
    EXPECT_TRUE(host_.list.calls.empty());

    // A roster contact asking again (after removing the user elsewhere) gets its invitation too.
    subscribe("carol@example.test");
    EXPECT_TRUE(contact("carol@example.test")->invitation);
    EXPECT_EQ(contact("carol@example.test")->show, 0);
}

TEST_F(RosterEventsTest, RefreshingHoldsRowsWhileOneIsSelectedAndWaitsForTheDrainsRefill) {
    loadRoster();
    RosterElement* bob = contact("bob@example.test");
    // The calls below go straight to refreshContact, without the queue. While draining, the row is
    // still replaced but the refill is left to the end of the drain, hence no " refill" in the
    // expected calls.
    host_.draining = true;
    roster_->refreshContact(bob);
    EXPECT_EQ(host_.list.calls, (std::vector<std::string>{"remove bob@example.test", "add bob@example.test"}));

    host_.list.calls.clear();
    // Row 0 is selected, so the rows stay as they are and the change is queued with code 3.
    // Draining is still on, and the selection decides first.
    host_.list.selected = 0;
    roster_->refreshContact(bob);
    EXPECT_EQ(host_.list.calls, (std::vector<std::string>{"queue bob@example.test 3"}));

    // Contacts outside the roster have no row; occupants are refreshed in their room.
    host_.list.calls.clear();
    // Lives on the stack and must not be put into a container, whose last release would destroy
    // it.
    RosterElement stranger;
    stranger.jid = u"room@conference.example.test/nick";
    stranger.notInRoster = true;
    stranger.network = 11;
    roster_->refreshContact(&stranger);
    // Null is accepted and does nothing, so callers may pass the result of a failed lookup.
    roster_->refreshContact(nullptr);
    EXPECT_TRUE(host_.list.calls.empty());
    EXPECT_EQ(host_.occupants, (std::vector<std::string>{"room@conference.example.test/nick"}));
}

TEST_F(RosterEventsTest, EventsOfARetiredConnectionAreDropped) {
    loadRoster();
    // The slots are called directly, because presence() and subscribe() would run the queue at
    // once. The records have to be still waiting when the connection is replaced.
    roster_->onXmppPresence(XmlDocument(String(u"<presence from='bob@example.test/A'/>")));
    roster_->onXmppSubscribe(u"zoe@example.test");
    control_->createConnection();  // the old connection is retired before its records run
    queue_.runPending();
    // Had the records run, Bob would show as available (1) and Zoe would have an invitation. Both
    // were posted for the old connection, so neither may touch the contacts of the new one.
    EXPECT_EQ(contact("bob@example.test")->show, 0);
    EXPECT_EQ(contact("zoe@example.test"), nullptr);
}

}  // namespace
