// A joined room's traffic: messages and their colours, history, mentions, "/me", topics, the occupants'
// presence and its event lines, and the room's errors, with what a refused join or an expulsion does.
#include "ChatRoomsFixture.h"

namespace quorvalen {
namespace {

using ChatRoomTrafficTest = ChatRoomsFixture;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string from(const char* nick) { return std::string(ChatRoomsFixture::kRoom) + "/" + nick; }

TEST_F(ChatRoomTrafficTest, MessagesAreColouredBySenderHistoryAndMention) {
    join();
    arrive("bob");  // blue
    struct Case {
        const char* name;
        const char* nick;
        const char* body;
        const char* stamp;
        RoomLine line;
        bool alert;
    };
    // 9:05 local on 14 December 2026; the stamps are UTC.
    const String earlier = formatDelayStamp(clock - 600);
    const String yesterday = formatDelayStamp(clock - 86400 + 60);
    const std::string today = earlier.toUtf8();
    const std::string dayBefore = yesterday.toUtf8();
    const Case cases[] = {
        {"live", "bob", "hi all", "", {"[9:05] ", "#0000ff", "&lt;bob&gt; ", "#0000ff", "hi all", "#000000"}, false},
        {"mention", "bob", "hi alice!", "",
         {"[9:05] ", "#0000ff", "&lt;bob&gt; ", "#0000ff", "<b>hi alice!</b>", "#ff0000"}, true},
        {"own", "alice", "hi bob", "", {"[9:05] ", "#ff0000", "&lt;alice&gt; ", "#ff0000", "hi bob", "#000000"}, false},
        {"history names the user but stays silent", "bob", "alice said so", today.c_str(),
         {"[8:55] ", "#008000", "&lt;bob&gt; ", "#008000", "alice said so", "#008000"}, false},
        {"history of yesterday", "bob", "old", dayBefore.c_str(),
         {"[13/12 9:06] ", "#008000", "&lt;bob&gt; ", "#008000", "old", "#008000"}, false},
        {"/me", "bob", "/me waves", "", {"[9:05] ", "#0000ff", "", "#0000ff", "*bob waves", "#0000ff"}, false},
        {"a stranger to the list", "zed", "hello", "", {"[9:05] ", "#000000", "&lt;zed&gt; ", "#000000", "hello", "#000000"}, false},
        {"the room itself", "", "This room is logged", "",
         {"[9:05] ", "#000000", "", "#000000", "This room is logged", "#000000"}, false},
    };
    // The room's history is what it sent before the join.
    info().joinedAt = clock - 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sounds.played.clear();
        const std::string sender = *c.nick == 0 ? std::string(kRoom) : from(c.nick);
        message(sender.c_str(), c.body, c.stamp);
        const RoomLine line = lastLine();
        EXPECT_EQ(line.timestamp, c.line.timestamp);
        EXPECT_EQ(line.timestampColor, c.line.timestampColor);
        EXPECT_EQ(line.nickname, c.line.nickname);
        EXPECT_EQ(line.nicknameColor, c.line.nicknameColor);
        EXPECT_EQ(line.message, c.line.message);
        EXPECT_EQ(line.messageColor, c.line.messageColor);
        EXPECT_EQ(sounds.played.size(), c.alert ? 1u : 0u);
    }
}

TEST_F(ChatRoomTrafficTest, AMentionInABackgroundRoomRaisesAToastAndFlashes) {
    join();
    arrive("bob");
    FakeChatWindow& window = *roomWindow();
    window.active = false;
    window.covered = true;
    message(from("bob").c_str(), "alice, look");
    EXPECT_EQ(toasts.groupChats, (std::vector<std::string>{std::string(kRoom) + " bob " + from("bob") + " alice, look"}));
    EXPECT_TRUE(info().room->unread);
    EXPECT_TRUE(window.flashing);
    EXPECT_EQ(blinkStarts, 1);
    // An ordinary line in the background shows the window but raises nothing.
    toasts.groupChats.clear();
    message(from("bob").c_str(), "anyone?");
    EXPECT_TRUE(toasts.groupChats.empty());
    EXPECT_EQ(blinkStarts, 1);
}

// A "/me" line's toast says what the page says: the nick on one line and what it does, each an isolate of its
// own beside the program's "*", so that a nick ending in an override reverses nothing after it.
TEST_F(ChatRoomTrafficTest, AMentionInABackgroundRoomByAMeLineToastsTheLineAsThePageShowsIt) {
    join();
    const std::string nick = "Mallory\u2029\u202E";
    arrive(nick.c_str());
    FakeChatWindow& window = *roomWindow();
    window.active = false;
    window.covered = true;
    message(from(nick.c_str()).c_str(), "/me waves at alice");
    EXPECT_EQ(toasts.groupChats,
              (std::vector<std::string>{std::string(kRoom) + " " + nick + " " + from(nick.c_str()) +
                                        " *\u2068Mallory \u202E\u2069 \u2068waves at alice\u2069"}));
}

TEST_F(ChatRoomTrafficTest, ATopicIsStoredWithCrLfAndShownInTopicColours) {
    join();
    // The room shows the user in it before it sends the topic.
    presence("<presence from='" + from("alice") +
             "'><x xmlns='http://jabber.org/protocol/muc#user'><item/><status code='110'/></x></presence>");
    message(kRoom, "", "", "Plans\nfor today");
    EXPECT_EQ(info().topic, String(u"Plans\r\nfor today"));
    EXPECT_EQ(info().room->statusText, String(u"Plans\r\nfor today"));
    RoomLine line = lastLine();
    EXPECT_EQ(line.nickname, "");
    EXPECT_TRUE(contains(line.message, "<b>The topic is: Plans")) << lastPageLine();
    EXPECT_EQ(line.messageColor, "#4646a0");
    EXPECT_EQ(line.timestampColor, "#4646a0");
    message(from("bob").c_str(), "body is ignored", "", "alice runs it");
    line = lastLine();
    EXPECT_EQ(line.message, "<b>bob has set the topic to: alice runs it</b>");
    EXPECT_EQ(roomWindow()->lines.size(), 3u) << "the presence line, then one line per topic";
    // A topic never alerts, even when it names the user.
    EXPECT_TRUE(sounds.played.empty());
}

// The program's lines about a room, a "/me" line, a topic and an error, keep each piece of a peer's text (a
// nick, what "/me" does, a topic, an error's text and code) an isolate of its own, a nick on one line: none
// can reorder the program's words. A "/me" line reads in the direction of what it says its sender does, the
// others in that of the program's words; none in that of a nick in Arabic.
TEST_F(ChatRoomTrafficTest, TheProgramsLinesKeepEachPieceOfAPeersTextApart) {
    join();
    presence("<presence from='" + from("alice") +
             "'><x xmlns='http://jabber.org/protocol/muc#user'><item/><status code='110'/></x></presence>");
    const std::string arabic = "\u0645\u0631\u064A\u0645";
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";
    const std::string quux = "Quux\n\u202E";
    const struct {
        const char* name;
        std::function<void()> write;
        std::string message;
        TextDirection direction;
    } cases[] = {
        {"/me", [&] { message(from(arabic.c_str()).c_str(), "/me waves from the arabic nick"); },
         "*\u2068" + arabic + "\u2069 \u2068waves from the arabic nick\u2069", TextDirection::LeftToRight},
        {"/me in Hebrew", [&] { message(from("bob").c_str(), ("/me " + hebrew).c_str()); },
         "*\u2068"
         "bob\u2069 \u2068" +
             hebrew + "\u2069",
         TextDirection::RightToLeft},
        {"topic", [&] { message(from(quux.c_str()).c_str(), "", "", "news\u202E"); },
         "<b>\u2068Quux \u202E\u2069 has set the topic to: \u2068news\u202E\u2069</b>",
         TextDirection::LeftToRight},
        {"topic of an arabic nick", [&] { message(from(arabic.c_str()).c_str(), "", "", "plans"); },
         "<b>\u2068" + arabic + "\u2069 has set the topic to: \u2068plans\u2069</b>",
         TextDirection::LeftToRight},
        {"error", [&] { rooms->onXmppGroupChatError(String::fromUtf8(kRoom), u"599", u"refused\u202E"); },
         "[9:05] \u2068refused\u202E\u2069 [Error \u2068"
         "599\u2069]",
         TextDirection::LeftToRight},
        {"arabic error",
         [&] { rooms->onXmppGroupChatError(String::fromUtf8(kRoom), u"599", String::fromUtf8(arabic)); },
         "[9:05] \u2068" + arabic +
             "\u2069 [Error \u2068"
             "599\u2069]",
         TextDirection::LeftToRight},
    };
    for (const auto& c : cases) {
        c.write();
        const FakeChatWindow& window = *roomWindow();
        ASSERT_FALSE(window.lines.empty()) << c.name;
        EXPECT_TRUE(contains(window.lines.back(), ">" + c.message + "</"))
            << c.name << ": " << window.lines.back();
        EXPECT_EQ(window.directions.back(), c.direction) << c.name;
    }
}

// A peer's long topic or status is kept only as far as a page shows it, cut between words and marked.
TEST_F(ChatRoomTrafficTest, LongTopicsAndStatusesAreKeptAtTheLengthAPageShows) {
    join();
    std::string words;
    while (words.size() < 1000000) {
        words += "lorem ";
    }
    message(from("bob").c_str(), "", "", words.c_str());
    arrive("bob", "");
    presence(
        "<presence from='" + from("bob") + "'><show>away</show><status>" + words + "</status>" +
        "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' role='participant'/></x>" +
        "</presence>");
    const String kept = String::fromUtf8(words.substr(0, 3995)) + u"\u2026";  // up to the last space in reach
    for (const String* text : {&info().topic, &info().room->statusText, &occupant("bob")->statusText}) {
        EXPECT_EQ(text->length(), kept.length());
        EXPECT_EQ(*text, kept);
    }
    // Short ones are kept whole.
    message(from("bob").c_str(), "", "", "short");
    EXPECT_EQ(info().topic, String(u"short"));
}

TEST_F(ChatRoomTrafficTest, OnlyKicksAndBansWriteEventLines) {
    join();
    arrive("ann");
    arrive("bob");
    arrive("cid");
    const std::size_t quiet = roomWindow()->lines.size();
    // A status change, a nick change and a leave change the list alone.
    presence("<presence from='" + from("ann") +
             "'><show>away</show><x xmlns='http://jabber.org/protocol/muc#user'><item/></x></presence>");
    presence("<presence type='unavailable' from='" + from("ann") +
             "'><x xmlns='http://jabber.org/protocol/muc#user'><item nick='anna'/><status code='303'/></x></presence>");
    arrive("anna");
    presence("<presence type='unavailable' from='" + from("cid") + "'><status>bye</status></presence>");
    EXPECT_EQ(roomWindow()->lines.size(), quiet);
    EXPECT_EQ(occupantList().names(), (std::vector<std::string>{"anna", "bob"}));

    presence("<presence type='unavailable' from='" + from("bob") +
             "'><x xmlns='http://jabber.org/protocol/muc#user'><item role='none'/><status code='307'/></x></presence>");
    RoomLine line = lastLine();
    EXPECT_EQ(line.message, "bob has been kicked off");
    arrive("bob");
    presence("<presence type='unavailable' from='" + from("bob") +
             "'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='outcast'><reason>spam</reason>"
             "</item><status code='301'/></x></presence>");
    line = lastLine();
    EXPECT_TRUE(contains(line.message, "bob has been banned (spam)")) << line.message;
    EXPECT_EQ(roomWindow()->lines.size(), quiet + 2);
    EXPECT_EQ(occupantList().names(), (std::vector<std::string>{"anna"}));
    // Every occupant's picture is checked for.
    EXPECT_EQ(vcardChecks.back(), from("bob"));
}

TEST_F(ChatRoomTrafficTest, ErrorsShowTheirTextAndARefusedJoinLeavesTheRoom) {
    join();
    presence("<presence from='" + from("alice") +
             "'><x xmlns='http://jabber.org/protocol/muc#user'><item/><status code='110'/></x></presence>");
    // In the room: an error (a refused nick change) leaves it joined.
    rooms->onXmppGroupChatError(String::fromUtf8(from("alice")), u"409", u"Conflict");
    EXPECT_TRUE(contains(lastPageLine(), "<div class='info' style='color:#c00000'>[9:05] Nickname is already in use "
                                         "by another occupant [Error 409]</div>"))
        << lastPageLine();
    EXPECT_TRUE(rooms->isJoined(String::fromUtf8(kRoom)));
    rooms->onXmppGroupChatError(String::fromUtf8(kRoom), u"500", u"Internal trouble");
    EXPECT_TRUE(contains(lastPageLine(), "[9:05] Internal trouble [Error 500]")) << lastPageLine();

    // Refused before the room ever showed the user: left, and not joined again after a reconnection.
    join("other@conf.test");
    rooms->onXmppGroupChatError(u"other@conf.test/alice", u"409", u"");
    EXPECT_FALSE(rooms->isJoined(u"other@conf.test"));
    EXPECT_EQ(info("other@conf.test").room->show, 0);
    // The window never said the room was online: the error, then the word that the user is not in it.
    const FakeChatWindow& other = *roomWindow("other@conf.test");
    ASSERT_EQ(other.lines.size(), 2u);
    EXPECT_TRUE(contains(other.lines[0], "Nickname is already in use")) << other.lines[0];
    EXPECT_TRUE(contains(lastPageLine("other@conf.test"), "color:#777777"));
    EXPECT_TRUE(contains(lastPageLine("other@conf.test"), "You are not in room"));
    EXPECT_TRUE(contains(lastPageLine("other@conf.test"),
                         ": the room did not let you in. To try again, use "
                         "&quot;Chat rooms&quot;."))
        << lastPageLine("other@conf.test");
    // An error in a room the user is in says nothing of the kind.
    EXPECT_FALSE(contains(lastPageLine(), "You are not in room"));
    connection.sent.clear();
    rooms->onSessionReady();
    EXPECT_EQ(connection.sent, (std::vector<std::string>{std::string("join ") + kRoom + "/alice ''"}));

    // Tried again from the same window and let in: the room is online now, said once.
    join("other@conf.test");
    EXPECT_EQ(other.lines.size(), 2u) << "still waiting for the room";
    presence(
        "<presence from='other@conf.test/alice'><x xmlns='http://jabber.org/protocol/muc#user'><item/>"
        "<status code='110'/></x></presence>");
    ASSERT_EQ(other.lines.size(), 3u);
    EXPECT_TRUE(contains(other.lines[2], "\u2068other\u2069 is online")) << other.lines[2];
    presence(
        "<presence from='other@conf.test/alice'><show>away</show><x "
        "xmlns='http://jabber.org/protocol/muc#user'>"
        "<item/><status code='110'/></x></presence>");
    EXPECT_EQ(other.lines.size(), 3u);
}

// A room's window says the room is online once the room shows the user in it, and only once: not again on
// a join after the room was left, the window still open.
TEST_F(ChatRoomTrafficTest, ARoomWindowSaysTheRoomIsOnlineOnceTheRoomLetsTheUserIn) {
    join();
    EXPECT_TRUE(roomWindow()->lines.empty()) << roomWindow()->lines.front();
    arrive("bob");
    EXPECT_TRUE(roomWindow()->lines.empty()) << "another occupant's presence is no answer to the join";
    presence("<presence from='" + from("alice") +
             "'><x xmlns='http://jabber.org/protocol/muc#user'><item/><status code='110'/></x></presence>");
    ASSERT_EQ(roomWindow()->lines.size(), 1u);
    EXPECT_TRUE(contains(roomWindow()->lines[0], "\u2068lounge\u2069 is online")) << roomWindow()->lines[0];
    rooms->leaveChatRoom(String::fromUtf8(kRoom));
    join();
    presence("<presence from='" + from("alice") +
             "'><x xmlns='http://jabber.org/protocol/muc#user'><item/><status code='110'/></x></presence>");
    EXPECT_EQ(roomWindow()->lines.size(), 1u) << roomWindow()->lines.back();
}

// The user's own row in the occupant list offers no call, though the user's presence says it takes calls.
TEST_F(ChatRoomTrafficTest, TheUsersOwnOccupantOffersNoCall) {
    join();
    const std::string voice = "<c xmlns='http://jabber.org/protocol/caps' node='n' ver='v' ext='voice-v1'/>";
    presence("<presence from='" + from("alice") + "'>" + voice +
             "<x xmlns='http://jabber.org/protocol/muc#user'><item/><status code='110'/></x></presence>");
    presence("<presence from='" + from("bob") + "'>" + voice +
             "<x xmlns='http://jabber.org/protocol/muc#user'><item/></x></presence>");
    EXPECT_FALSE(occupant("alice")->voice);
    EXPECT_TRUE(occupant("bob")->voice);
}

// Joined again while the window keeps its page: the room's history and topic show only what the page does
// not show yet. A page made afresh shows them all.
TEST_F(ChatRoomTrafficTest, AJoinAgainShowsOnlyTheHistoryThePageDoesNotShow) {
    join();
    arrive("bob");
    message(kRoom, "", "", "Plans");
    message(from("bob").c_str(), "said before");
    message(from("alice").c_str(), "mine before");
    const std::vector<std::string> before = roomWindow()->lines;

    // Left and joined again a minute later: history first, then the topic.
    chats->onClose(*roomWindow());
    clock += 60;
    join();
    const std::string earlier = formatDelayStamp(clock - 30).toUtf8();
    message(from("bob").c_str(), "said before", earlier.c_str());
    message(from("alice").c_str(), "mine before", earlier.c_str());
    message(from("bob").c_str(), "said while away", earlier.c_str());
    message(kRoom, "", "", "Plans");
    std::vector<std::string> added(roomWindow()->lines.begin() + static_cast<long>(before.size()),
                                   roomWindow()->lines.end());
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(contains(added[0], "said while away")) << added[0];
    EXPECT_EQ(lastLine().messageColor, "#008000");

    // After the history: the same text said live is shown, and so is a topic set again or changed.
    message(from("bob").c_str(), "said before");
    EXPECT_EQ(lastLine().message, "said before");
    message(from("bob").c_str(), "", "", "Plans");
    EXPECT_TRUE(contains(lastLine().message, "has set the topic to: Plans")) << lastLine().message;

    // A changed topic on a join again is news.
    chats->onClose(*roomWindow());
    join();
    message(kRoom, "", "", "New plans");
    EXPECT_TRUE(contains(lastLine().message, "The topic is: New plans")) << lastLine().message;

    // Once the closed window is gone, the next join's page is fresh and shows all.
    chats->onClose(*roomWindow());
    info().room->chatOpen = false;
    chats->destroyClosedViews(clock);
    ASSERT_EQ(chats->findChatView(info().room.get()), nullptr);
    clock += 60;
    join();
    message(from("bob").c_str(), "said before", formatDelayStamp(clock - 30).toUtf8().c_str());
    EXPECT_EQ(lastLine().message, "said before");
    message(kRoom, "", "", "New plans");
    EXPECT_TRUE(contains(lastLine().message, "The topic is: New plans")) << lastLine().message;
}

TEST_F(ChatRoomTrafficTest, TheUserKickedOrBannedIsOutOfTheRoom) {
    for (const char* code : {"307", "301"}) {
        SCOPED_TRACE(code);
        join();
        presence("<presence from='" + from("alice") +
                 "'><x xmlns='http://jabber.org/protocol/muc#user'><item/><status code='110'/></x></presence>");
        ASSERT_TRUE(rooms->isJoined(String::fromUtf8(kRoom)));
        presence("<presence type='unavailable' from='" + from("alice") +
                 "'><x xmlns='http://jabber.org/protocol/muc#user'><item role='none'/><status code='110'/>"
                 "<status code='" + code + "'/></x></presence>");
        EXPECT_FALSE(rooms->isJoined(String::fromUtf8(kRoom)));
        EXPECT_EQ(info().room->show, 0);
        EXPECT_TRUE(contains(lastLine().message, "alice has been")) << lastLine().message;
        // What the user types now is not lost silently.
        chats->onSend(*roomWindow(), u"let me back");
        EXPECT_TRUE(contains(lastPageLine(), "Not connected to room")) << lastPageLine();
    }
}

// A room shows the user's lines only when it echoes them: those it never echoed before the connection
// failed are written into its window as not delivered, each with its text; echoed ones are not.
TEST_F(ChatRoomTrafficTest, LinesTheRoomNeverEchoedAreShownAsNotDeliveredWhenTheConnectionFails) {
    join();
    join("other@conference.example.test");
    arrive("alice");
    FakeChatWindow& lounge = *roomWindow();
    const auto send = [&](FakeChatWindow& window, const char* text) {
        window.setInputText(String::fromUtf8(text));
        chats->onSend(window, String::fromUtf8(text));
        EXPECT_TRUE(window.inputText().isEmpty()) << text;
    };
    send(lounge, "first");
    send(lounge, "refused by the room");
    send(lounge, "third");
    send(lounge, "/me waves");
    send(lounge, "lost <one> & all");
    send(*roomWindow("other@conference.example.test"), "lost elsewhere");
    // The room answers in order: an echo also settles an older line it skipped (that one got an error).
    message(from("alice").c_str(), "first");
    message(from("alice").c_str(), "third");
    message(from("alice").c_str(), "/me waves");
    // Another occupant's line, or history under the user's nick, echoes nothing.
    message(from("bob").c_str(), "lost <one> & all");
    message(from("alice").c_str(), "lost <one> & all", formatDelayStamp(clock - 600).toUtf8().c_str());
    const std::size_t before = lounge.lines.size();
    // The last line's text without its markup (the room's JID is a link, an embedding of its own).
    const auto pageText = [&](const char* room = kRoom) {
        return std::regex_replace(lastPageLine(room), std::regex("<[^>]*>|\u202A|\u202C"), "");
    };

    rooms->onConnectionLost();
    ASSERT_EQ(lounge.lines.size(), before + 1);
    EXPECT_TRUE(contains(
        pageText(), "Not delivered to room lounge@conference.example.test - [lost &lt;one&gt; &amp; all]"))
        << lastPageLine();
    EXPECT_TRUE(contains(lastPageLine(), "#c00000")) << lastPageLine();
    EXPECT_TRUE(contains(pageText("other@conference.example.test"),
                         "Not delivered to room other@conference.example.test - [lost elsewhere]"))
        << lastPageLine("other@conference.example.test");
    // Said once: signing in again after the failure adds nothing.
    rooms->onSessionAuthenticated();
    EXPECT_EQ(lounge.lines.size(), before + 1);
}

TEST_F(ChatRoomTrafficTest, TrafficOfRoomsNeverJoinedIsDropped) {
    message("stranger@conf.test/bob", "hi alice");
    presence("<presence from='stranger@conf.test/bob'><x xmlns='http://jabber.org/protocol/muc#user'/></presence>");
    rooms->onXmppGroupChatError(u"stranger@conf.test", u"404", u"");
    EXPECT_TRUE(rooms->rooms().empty());
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(sounds.played.empty());
}

}  // namespace
}  // namespace quorvalen
