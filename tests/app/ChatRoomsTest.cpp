// The room records: joining and leaving, the recently visited rooms, "conference:" links, the rooms'
// part of signing in again and off, the occupant lists, the affiliation lists and the minute's clean-up.
#include "ChatRoomsFixture.h"

#include "app/RecentRooms.h"

namespace quorvalen {
namespace {

using ChatRoomsTest = ChatRoomsFixture;

std::string colorOf(const RosterElement* element) { return ChatLines::colorText(element->nickColor).toUtf8(); }

TEST_F(ChatRoomsTest, OccupantsTakeThePalettesColoursInTurnAndTheUserIsRed) {
    join();
    arrive("ann");
    arrive("bob");
    presence(std::string("<presence from='") + kRoom +
             "/alice'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='owner' role='moderator'/>"
             "<status code='110'/></x></presence>");
    arrive("cid");
    arrive("dee");
    arrive("eve");
    EXPECT_EQ(colorOf(occupant("ann")), "#0000ff");
    EXPECT_EQ(colorOf(occupant("bob")), "#008000");
    EXPECT_EQ(colorOf(occupant("alice")), "#ff0000");
    EXPECT_EQ(colorOf(occupant("cid")), "#ffa500");
    EXPECT_EQ(colorOf(occupant("dee")), "#800080");
    EXPECT_EQ(colorOf(occupant("eve")), "#0000ff");
    // The user's own standing follows the own presence.
    EXPECT_EQ(info().affiliation, 4);
    EXPECT_EQ(info().room->role, 3);
    EXPECT_EQ(occupantList().names(), (std::vector<std::string>{"alice", "ann", "bob", "cid", "dee", "eve"}));
    MucInfo empty;
    empty.nickColors.clear();
    EXPECT_EQ(empty.nextNickColor(), 0);
}

TEST_F(ChatRoomsTest, RecentRoomsKeepTheTwentyNewestAndRenewAKnownOne) {
    std::map<String, RoomInfo> recent;
    // Twenty rooms; the four oldest share one stamp, so room and then host order them.
    const auto put = [&](const char* room, const char* host, LocalTime stamp) {
        RoomInfo info{String::fromUtf8(room), String::fromUtf8(host), u"me", u"", 0};
        recordRecentRoom(recent, info, stamp);
    };
    for (int i = 0; i < 16; ++i) {
        put(("r" + std::to_string(i + 10)).c_str(), "c.test", 1000 + i);
    }
    put("b", "c.test", 500);
    put("a", "d.test", 500);
    put("a", "c.test", 500);
    put("c", "a.test", 500);
    ASSERT_EQ(recent.size(), 20u);
    // Newest first, then the equal stamps by room, then by host: c@a.test is the oldest of all.
    const Vector<RoomInfo> order = sortedNewestFirst(mapValues(recent));
    EXPECT_EQ(order.front().getJid(), String(u"r25@c.test"));
    EXPECT_EQ(order[16].getJid(), String(u"a@c.test"));
    EXPECT_EQ(order[17].getJid(), String(u"a@d.test"));
    EXPECT_EQ(order.back().getJid(), String(u"c@a.test"));

    put("new", "c.test", 2000);
    EXPECT_EQ(recent.size(), 20u);
    EXPECT_FALSE(mapContains(recent, String(u"c@a.test")));

    // A known room: nothing dropped, its record replaced and renewed.
    RoomInfo again{u"a", u"c.test", u"other", u" secret ", 0};
    recordRecentRoom(recent, again, 3000);
    EXPECT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent.at(u"a@c.test").nick, String(u"other"));
    EXPECT_EQ(recent.at(u"a@c.test").password, String(u" secret "));
    EXPECT_EQ(recent.at(u"a@c.test").timestamp, 3000);
    EXPECT_EQ(again.timestamp, 3000);

    // Through the concern: stamped on the local clock and saved.
    RoomInfo visited{u"x", u"c.test", u"me", u"", 0};
    rooms->addRecentRoom(visited);
    EXPECT_EQ(settings.rooms.at(u"x@c.test").timestamp, clock);
    EXPECT_EQ(saves, 1);
}

TEST_F(ChatRoomsTest, JoiningLowerCasesTheRoomSendsThePresenceAndShowsTheWindow) {
    RoomInfo visited{u"Lounge", u"Conference.Example.test", u"Alice", u"pw", 0};
    rooms->addRecentRoom(visited);
    rooms->joinChatRoom(u"Lounge@Conference.Example.test");
    ASSERT_EQ(connection.sent.size(), 1u);
    EXPECT_EQ(connection.sent[0], "join lounge@conference.example.test/Alice 'pw'");
    MucInfo& room = info();
    EXPECT_EQ(room.room->jid, String(u"lounge@conference.example.test"));
    EXPECT_EQ(room.room->network, 1);
    EXPECT_TRUE(room.room->notInRoster);
    EXPECT_EQ(room.room->show, 1);
    EXPECT_EQ(room.nick, String(u"Alice"));
    EXPECT_EQ(room.joinedAt, clock);
    EXPECT_TRUE(rooms->isJoined(u"lounge@conference.example.test"));
    ASSERT_NE(roomWindow(), nullptr);
    EXPECT_TRUE(roomWindow()->active);
    EXPECT_TRUE(room.room->chatOpen);

    // The room's stanzas come from the lower-cased JID, and now find it.
    arrive("bob");
    EXPECT_NE(occupant("bob"), nullptr);

    // A room never visited is not joined.
    rooms->joinChatRoom(u"unknown@conference.example.test");
    EXPECT_EQ(rooms->findRoom(u"unknown@conference.example.test"), nullptr);
    EXPECT_EQ(connection.sent.size(), 1u);
}

TEST_F(ChatRoomsTest, TheRoomChosenInTheDialogIsRecordedAndJoined) {
    join("old@conf.test");
    connection.sent.clear();
    rooms->chooseRoomToJoin();
    EXPECT_EQ(dialogs.offered, 1);
    EXPECT_EQ(dialogs.shownUserName, String(u"alice@example.test"));
    EXPECT_TRUE(connection.sent.empty()) << "cancelled";

    dialogs.answer = 1;
    dialogs.chosen = RoomInfo{u"den", u"conf.test", u"Ally", u" pw ", 0};
    rooms->chooseRoomToJoin();
    EXPECT_EQ(connection.sent, (std::vector<std::string>{"join den@conf.test/Ally ' pw '"}));
    EXPECT_EQ(settings.rooms.at(u"den@conf.test").timestamp, clock);
    EXPECT_TRUE(rooms->isJoined(u"den@conf.test"));
}

TEST_F(ChatRoomsTest, LeavingKeepsTheOccupantsOfflineAndClosingTheWindowLeaves) {
    join();
    arrive("ann", "<status code='201'/>");
    presence(std::string("<presence from='") + kRoom + "/bob'><status>here</status>"
             "<c ext='voice-v1'/><x xmlns='http://jabber.org/protocol/muc#user'><item role='participant'/></x></presence>");
    ASSERT_EQ(occupantList().names().size(), 2u);
    rooms->leaveChatRoom(String::fromUtf8(kRoom));
    EXPECT_EQ(connection.sent.back(), std::string("leave ") + kRoom + "/alice");
    EXPECT_EQ(info().room->show, 0);
    EXPECT_EQ(info().joinedAt, 0);
    EXPECT_TRUE(occupantList().rows.empty());
    ASSERT_EQ(info().occupants.size(), 2u);
    EXPECT_EQ(occupant("bob")->show, 0);
    EXPECT_TRUE(occupant("bob")->statusText.isEmpty());
    EXPECT_FALSE(occupant("bob")->voice);
    // Sending into a room left says so.
    chats->onSend(*roomWindow(), u"hello?");
    EXPECT_NE(lastPageLine().find("Not connected to room"), std::string::npos);

    // Joined again: same record and occupants. Closing its window leaves it and hides its shown lists.
    join();
    rooms->notePendingMucList(String::fromUtf8(kRoom), 2);
    rooms->rpcOnXmppMucList(String::fromUtf8(kRoom), 2, Vector<String>(std::vector<String>{u"ann@x"}));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_TRUE(lists[0]->shown);
    chats->onClose(*roomWindow());
    EXPECT_EQ(connection.sent.back(), std::string("leave ") + kRoom + "/alice");
    EXPECT_FALSE(rooms->isJoined(String::fromUtf8(kRoom)));
    EXPECT_FALSE(lists[0]->shown);
    // A room never joined: nothing.
    const std::size_t sent = connection.sent.size();
    rooms->leaveChatRoom(u"other@conference.example.test");
    EXPECT_EQ(connection.sent.size(), sent);
}

TEST_F(ChatRoomsTest, AReconnectionRejoinsOnlyTheRoomsStillJoinedAndRecent) {
    join("a@conf.test", "alice", "pa");
    join("b@conf.test", "al");
    join("c@conf.test", "alice");
    presence("<presence from='a@conf.test/bob'><x xmlns='http://jabber.org/protocol/muc#user'><item/></x></presence>");
    rooms->leaveChatRoom(u"b@conf.test");
    // c's record dropped out of the recently visited rooms meanwhile.
    settings.rooms.erase(u"c@conf.test");
    connection.sent.clear();

    rooms->onSessionAuthenticated();
    EXPECT_EQ(info("a@conf.test").room->show, 0);
    EXPECT_EQ(occupant("bob", "a@conf.test")->show, 0);
    EXPECT_TRUE(occupantList("a@conf.test").rows.empty());
    EXPECT_GT(info("a@conf.test").joinedAt, 0);
    EXPECT_TRUE(connection.sent.empty());

    clock += 60;
    rooms->onSessionReady();
    EXPECT_EQ(connection.sent, (std::vector<std::string>{"join a@conf.test/alice 'pa'"}));
    EXPECT_EQ(info("a@conf.test").room->show, 1);
    EXPECT_EQ(info("a@conf.test").joinedAt, clock);
    EXPECT_EQ(info("b@conf.test").room->show, 0);

    // Logging off forgets every room.
    rooms->forgetAll();
    EXPECT_TRUE(rooms->rooms().empty());
    rooms->onSessionReady();
    EXPECT_EQ(connection.sent.size(), 1u);
}

// The program rejoins on its own after a reconnection, while the user may be typing elsewhere: the rooms'
// windows stay as the user left them (one minimized, one folded in its place, neither activated), and a room
// whose window went comes back without the keys. A join the user asks for still restores and activates.
TEST_F(ChatRoomsTest, AReconnectionLeavesTheRoomWindowsAsTheUserLeftThem) {
    join("a@conf.test");
    join("b@conf.test");
    join("c@conf.test");
    FakeChatWindow* minimized = roomWindow("a@conf.test");
    FakeChatWindow* folded = roomWindow("b@conf.test");
    minimized->minimized = true;
    minimized->rect = {100, 100, 500, 380};
    folded->collapsed = true;
    folded->rect = {600, 100, 1000, 124};
    for (FakeChatWindow* window : {minimized, folded}) {
        window->active = false;
        window->activations = 0;
        window->placements.clear();
    }
    chats->destroyChatView(info("c@conf.test").room.get());
    connection.sent.clear();

    rooms->onSessionAuthenticated();
    clock += 60;
    rooms->onSessionReady();
    EXPECT_EQ(connection.sent,
              (std::vector<std::string>{"join a@conf.test/alice ''", "join b@conf.test/alice ''",
                                        "join c@conf.test/alice ''"}));
    for (FakeChatWindow* window : {minimized, folded}) {
        SCOPED_TRACE(window->contact()->jid.toUtf8());
        EXPECT_EQ(window->activations, 0);
        EXPECT_TRUE(window->placements.empty());
        EXPECT_EQ(window->flashChanges, 0);
        EXPECT_FALSE(window->contact()->unread);
        EXPECT_EQ(window->contact()->show, 1);
    }
    EXPECT_TRUE(minimized->minimized);
    FakeChatWindow* remade = roomWindow("c@conf.test");
    ASSERT_NE(remade, nullptr);
    EXPECT_TRUE(remade->shown);
    EXPECT_EQ(remade->activations, 0);

    // The user joins the minimized room: it comes back and takes the keys.
    rooms->joinChatRoom(u"a@conf.test");
    EXPECT_FALSE(minimized->minimized);
    EXPECT_EQ(minimized->activations, 1);
}

TEST_F(ChatRoomsTest, ARoomLinkJoinsItsRoomOnceTheClickHasReturned) {
    RoomInfo known{u"known", u"conf.test", u"Ali", u"pw", 0};
    rooms->addRecentRoom(known);
    struct Case {
        const char* room;
        const char* joined;  ///< the join sent, empty for none
    };
    const Case cases[] = {
        {"New@Conf.test", "join new@conf.test/alice ''"},
        {"known@conf.test", "join known@conf.test/Ali 'pw'"},
        {"other@conf.test/somebody", "join other@conf.test/alice ''"},
        {"nohost", ""},
        {"@conf.test", ""},
        {"room@", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        connection.sent.clear();
        const std::size_t recentBefore = settings.rooms.size();
        rooms->joinRoomFromLink(String::fromUtf8(c.room));
        EXPECT_TRUE(connection.sent.empty());
        runLater();
        if (*c.joined == 0) {
            EXPECT_TRUE(connection.sent.empty());
            EXPECT_EQ(settings.rooms.size(), recentBefore);
        } else {
            EXPECT_EQ(connection.sent, (std::vector<std::string>{c.joined}));
        }
    }
    // Never a record without a room JID; a new room takes the user name's node as nick.
    EXPECT_FALSE(mapContains(settings.rooms, String()));
    EXPECT_EQ(settings.rooms.at(u"new@conf.test").nick, String(u"alice"));
    EXPECT_TRUE(settings.rooms.at(u"new@conf.test").password.isEmpty());
}

TEST_F(ChatRoomsTest, TheCleanUpRemovesWhatNothingHoldsAndClosedWindowsInTime) {
    join();
    arrive("ann");
    arrive("bob");
    arrive("cid");
    // bob has a private window, cid stays in the room.
    RosterElement* bob = occupant("bob");
    chats->getChatView(bob);
    presence(std::string("<presence type='unavailable' from='") + kRoom + "/ann'/>");
    presence(std::string("<presence type='unavailable' from='") + kRoom + "/bob'/>");
    rooms->removeOfflineOccupants();
    EXPECT_EQ(occupant("ann"), nullptr);
    EXPECT_NE(occupant("bob"), nullptr);
    EXPECT_NE(occupant("cid"), nullptr);

    // A contact's window closed at 9:05 survives 59 minutes; a room's and an occupant's go at the next pass.
    RosterElement* carol = findOrCreateContact(u"carol@example.test");
    chats->getChatView(carol);
    static_cast<FakeChatWindow*>(chats->findChatView(carol))->closedTime = clock;
    chats->showChatView(info().room.get(), false);
    chats->destroyClosedViews(clock + 59 * 60);
    EXPECT_NE(chats->findChatView(info().room.get()), nullptr) << "the room's chat is open";
    EXPECT_EQ(chats->findChatView(bob), nullptr);
    EXPECT_NE(chats->findChatView(carol), nullptr);
    rooms->removeOfflineOccupants();
    EXPECT_EQ(occupant("bob"), nullptr);

    info().room->chatOpen = false;
    chats->destroyClosedViews(clock + 60 * 60);
    EXPECT_EQ(chats->findChatView(carol), nullptr);
    EXPECT_EQ(chats->findChatView(info().room.get()), nullptr);
    EXPECT_TRUE(chats->views().empty());
}

TEST_F(ChatRoomsTest, AffiliationListsShowWhereAskedAndEditByTheirKind) {
    join();
    const String room = String::fromUtf8(kRoom);
    // A list nobody asked for is dropped.
    rooms->rpcOnXmppMucList(room, 4, Vector<String>(std::vector<String>{u"x@y"}));
    EXPECT_TRUE(lists.empty());

    rooms->notePendingMucList(room, 4);
    rooms->onXmppMucList(room, 4,
                         XmlDocument(String(u"<query><item jid='zed@x' affiliation='owner'/>"
                                            u"<item jid='amy@x' affiliation='owner'/><item/></query>")));
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->jids, (std::vector<std::string>{"", "amy@x", "zed@x"}));
    EXPECT_EQ(lists[0]->over, roomWindow()->windowRect());
    // The answer is taken once.
    rooms->rpcOnXmppMucList(room, 4, Vector<String>());
    EXPECT_EQ(lists[0]->jids.size(), 3u);
    // The same kind again while the window is shown: the same window, refilled.
    rooms->notePendingMucList(room, 4);
    rooms->rpcOnXmppMucList(room, 4, Vector<String>(std::vector<String>{u"amy@x"}));
    EXPECT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->jids, (std::vector<std::string>{"amy@x"}));
    EXPECT_EQ(lists[0]->activations, 2);

    struct Case {
        int kind;
        int removed;
    };
    for (const Case c : {Case{4, 2}, Case{3, 2}, Case{2, 0}, Case{1, 0}}) {
        SCOPED_TRACE(c.kind);
        FakeAffiliationList list(room, c.kind);
        connection.sent.clear();
        rooms->onJidAdded(&list, u"dan@x");
        rooms->onJidRemoved(&list, u"dan@x");
        // Each change asks for the list again: the window shows what the server made of it.
        const std::string relist = std::string("list ") + kRoom + " " + std::to_string(c.kind);
        EXPECT_EQ(connection.sent, (std::vector<std::string>{
                                       std::string("affiliation ") + kRoom + " dan@x " + std::to_string(c.kind),
                                       relist,
                                       std::string("affiliation ") + kRoom + " dan@x " + std::to_string(c.removed),
                                       relist}));
    }
    // The answer to the last request fills a window of its kind.
    rooms->rpcOnXmppMucList(room, 1, Vector<String>(std::vector<String>{u"dan@x"}));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1]->kind(), 1);
    EXPECT_EQ(lists[1]->jids, (std::vector<std::string>{"dan@x"}));
    lists[1]->hideWindow();

    // A hidden window is destroyed by the clean-up; a list for a closed room window is not shown.
    lists[0]->hideWindow();
    rooms->destroyClosedMucListViews();
    EXPECT_TRUE(rooms->mucListViews().empty());
    info().room->chatOpen = false;
    rooms->notePendingMucList(room, 1);
    rooms->rpcOnXmppMucList(room, 1, Vector<String>());
    EXPECT_EQ(lists.size(), 2u);
}

// The owner and the member list of one room open together, each edited in turn before the server answers:
// each answer fills the window of its own kind, so a removal in either sends that window's change.
TEST_F(ChatRoomsTest, TwoListsOfOneRoomEditedInTurnEachGetTheirOwnAnswers) {
    join();
    const String room = String::fromUtf8(kRoom);
    // The server's answer to a request for the list of that kind, through the connection's slot.
    const auto answer = [&](int kind, const std::vector<std::string>& jids) {
        std::string query = "<query>";
        for (const std::string& jid : jids) {
            query += "<item jid='" + jid + "'/>";
        }
        rooms->onXmppMucList(room, kind, XmlDocument(String::fromUtf8(query + "</query>")));
    };
    rooms->notePendingMucList(room, 4);
    rooms->notePendingMucList(room, 2);
    answer(4, {"alice@x"});
    answer(2, {"bob@x"});
    ASSERT_EQ(lists.size(), 2u);
    FakeAffiliationList& owners = *lists[0];
    FakeAffiliationList& members = *lists[1];
    ASSERT_EQ(owners.kind(), 4);
    ASSERT_EQ(members.kind(), 2);
    EXPECT_EQ(owners.jids, (std::vector<std::string>{"alice@x"}));
    EXPECT_EQ(members.jids, (std::vector<std::string>{"bob@x"}));

    // Quick edits: carol added to the owners, then bob taken off the members; the answers come in order.
    connection.sent.clear();
    rooms->onJidAdded(&owners, u"carol@x");
    rooms->onJidRemoved(&members, u"bob@x");
    answer(4, {"alice@x", "carol@x"});
    answer(2, {});  // an empty list names no affiliation: only its request tells its kind
    EXPECT_EQ(owners.jids, (std::vector<std::string>{"alice@x", "carol@x"}));
    EXPECT_TRUE(members.jids.empty());
    EXPECT_EQ(lists.size(), 2u);

    // The same the other way round, and a removal from the owner window demotes to member, never to none.
    connection.sent.clear();
    rooms->onJidAdded(&members, u"dan@x");
    rooms->onJidRemoved(&owners, u"carol@x");
    answer(2, {"dan@x"});
    answer(4, {"alice@x"});
    EXPECT_EQ(members.jids, (std::vector<std::string>{"dan@x"}));
    EXPECT_EQ(owners.jids, (std::vector<std::string>{"alice@x"}));
    EXPECT_EQ(connection.sent[2], std::string("affiliation ") + kRoom + " carol@x 2");

    // Two requests of one kind are both answered into its window; a third answer was not asked for.
    rooms->notePendingMucList(room, 2);
    rooms->notePendingMucList(room, 2);
    answer(2, {"dan@x", "eve@x"});
    answer(2, {"eve@x"});
    EXPECT_EQ(members.jids, (std::vector<std::string>{"eve@x"}));
    answer(2, {"zed@x"});
    EXPECT_EQ(members.jids, (std::vector<std::string>{"eve@x"}));
}

TEST_F(ChatRoomsTest, OccupantListsFollowThePictureOption) {
    join();
    rooms->setOccupantPictures(false);
    EXPECT_EQ(occupantList().options, (std::vector<bool>{false, true, false, false}));
}

TEST_F(ChatRoomsTest, TopicAndNickDialogsSendWhatWasEnteredOnlyForAJoinedRoom) {
    join();
    const String room = String::fromUtf8(kRoom);
    info().topic = u"old topic";
    RosterElement* element = info().room.get();

    // Cancelled: nothing is sent.
    connection.sent.clear();
    rooms->editRoomTopic(element);
    rooms->changeRoomNick(element);
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_EQ(dialogs.shownTopic.toUtf8(), "old topic");
    EXPECT_EQ(dialogs.shownNick.toUtf8(), "alice");
    EXPECT_EQ(dialogs.shownOver, roomWindow()) << "over the room's window";

    dialogs.topicAnswer = 1;
    dialogs.newTopic = u"  two\nlines ";
    dialogs.nickAnswer = 1;
    dialogs.newNick = u"alice2";
    const int savesBefore = saves;
    rooms->editRoomTopic(element);
    rooms->changeRoomNick(element);
    EXPECT_EQ(connection.sent, (std::vector<std::string>{std::string("subject ") + kRoom + " '  two\nlines '",
                                                         std::string("nick ") + kRoom + "/alice2"}));
    EXPECT_EQ(info().nick.toUtf8(), "alice2");
    std::string recentNick;
    for (const auto& [key, recent] : settings.rooms) {
        if (recent.getJid() == room) {
            recentNick = recent.nick.toUtf8();
        }
    }
    EXPECT_EQ(recentNick, "alice2") << "rejoins take the new nick";
    EXPECT_GT(saves, savesBefore);

    // A room left: the dialogs are not even shown.
    rooms->leaveChatRoom(room);
    connection.sent.clear();
    dialogs.shownTopic = u"";
    rooms->editRoomTopic(element);
    rooms->changeRoomNick(element);
    EXPECT_TRUE(connection.sent.empty());
    EXPECT_TRUE(dialogs.shownTopic.isEmpty());
}

}  // namespace
}  // namespace quorvalen
