// The rooms in the controller: the room slots reach the rooms through the call queue, a new session
// rejoins, logging off forgets, and the minute's housekeeping frees what the rooms no longer need.
#include "ChatFakes.h"
#include "OwnStatusFixture.h"

#include "base/XmlDocument.h"

using namespace quorvalen;

namespace {

class MainFormRoomsTest : public OwnStatusFixture {
protected:
    void makeWithWindows() {
        adjustServices = [this](MainFormServices& s) {
            s.makeChatWindow = [this](const RosterElementContainer& contact, ChatViewListener&) {
                auto made = std::make_unique<FakeChatWindow>(contact, stacks);
                windows.push_back(made.get());
                return std::unique_ptr<ChatWindowView>(std::move(made));
            };
        };
        make();
    }
    void presence(const char* xml) { form->onXmppGroupChatPresence(XmlDocument(String::fromUtf8(xml))); }
    RosterElement* occupant(const char* jid) {
        MucInfo* room = form->rooms().findRoom(u"lounge@conf.test");
        const auto found = room->occupants.find(String::fromUtf8(jid));
        return found != room->occupants.end() ? found->second.get() : nullptr;
    }

    FakeStacks stacks;
    std::vector<FakeChatWindow*> windows;
};

TEST_F(MainFormRoomsTest, RoomsFollowTheSessionThroughTheQueue) {
    makeWithWindows();
    signIn();
    RoomInfo visited{u"lounge", u"conf.test", u"alice", u"", 0};
    form->rooms().addRecentRoom(visited);
    EXPECT_EQ(settings.rooms.at(u"lounge@conf.test").timestamp, wallClock);
    form->rooms().joinChatRoom(u"Lounge@Conf.test");
    EXPECT_EQ(connection.sent, (std::vector<std::string>{"join lounge@conf.test/alice"}));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->active);

    // The slots only post: the occupant exists once the queue has run.
    presence("<presence from='lounge@conf.test/bob'><x xmlns='http://jabber.org/protocol/muc#user'>"
             "<item role='participant'/></x></presence>");
    form->onXmppGroupMessage(u"lounge@conf.test/bob", u"hi alice", u"", u"");
    EXPECT_EQ(occupant("lounge@conf.test/bob"), nullptr);
    queue.drain();
    ASSERT_NE(occupant("lounge@conf.test/bob"), nullptr);
    EXPECT_EQ(windows[0]->last.text, String(u"hi alice"));
    // The chat windows find the room and its occupants.
    EXPECT_EQ(form->chats().findContact(u"lounge@conf.test/bob"), occupant("lounge@conf.test/bob"));

    // A new session: the room is joined again, its window left minimized and without the keys.
    windows[0]->minimized = true;
    const int activations = windows[0]->activations;
    connection.sent.clear();
    form->connectionControl().startConnection();
    form->connectionControl().rpcOnXmppOpenConnection();
    form->connectionControl().rpcOnXmppConnect();
    EXPECT_EQ(occupant("lounge@conf.test/bob")->show, 0);
    form->connectionControl().rpcOnXmppReady();
    EXPECT_EQ(connection.sent, (std::vector<std::string>{"join lounge@conf.test/alice"}));
    EXPECT_TRUE(windows[0]->minimized);
    EXPECT_EQ(windows[0]->activations, activations);

    // The minute's housekeeping: bob, offline and held by nothing else, goes.
    source->advance(60000);
    EXPECT_EQ(occupant("lounge@conf.test/bob"), nullptr);

    // Closing the room's window leaves the room, and the next minute frees the window.
    connection.sent.clear();
    form->onChatClose(windows[0]);
    EXPECT_EQ(connection.sent, (std::vector<std::string>{"leave lounge@conf.test/alice"}));
    EXPECT_FALSE(form->rooms().isJoined(u"lounge@conf.test"));
    source->advance(60000);
    EXPECT_TRUE(form->chats().views().empty());

    // Logging off forgets the rooms; the next sign-in joins none.
    form->connectionControl().logOff();
    EXPECT_EQ(form->rooms().findRoom(u"lounge@conf.test"), nullptr);
    signIn();
    EXPECT_TRUE(connection.sent.empty());
}

// A failed connection reaches the rooms: a line the room never echoed is shown as not delivered at once,
// before any reconnection.
TEST_F(MainFormRoomsTest, ALostConnectionShowsTheRoomLinesNeverEchoed) {
    makeWithWindows();
    signIn();
    RoomInfo visited{u"lounge", u"conf.test", u"alice", u"", 0};
    form->rooms().addRecentRoom(visited);
    form->rooms().joinChatRoom(u"lounge@conf.test");
    ASSERT_EQ(windows.size(), 1u);
    form->onChatSend(windows[0], u"are you there?");
    MucInfo* room = form->rooms().findRoom(u"lounge@conf.test");
    EXPECT_EQ(room->unechoedLines, Vector<String>(std::vector<String>{u"are you there?"}));
    const std::size_t before = windows[0]->lines.size();
    form->connectionControl().rpcOnXmppError(5);
    // Its line (the page's text is the rooms concern's test) is written once, at the failure.
    EXPECT_EQ(windows[0]->lines.size(), before + 1);
    EXPECT_TRUE(room->unechoedLines.empty());
}

}  // namespace
