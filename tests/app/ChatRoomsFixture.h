/*
 * Lets a test drive a chat room from the connection's side and read back what a user would see. A
 * test joins a room, feeds it presences, messages or errors through the rooms object's slots, and
 * then inspects the fake window's lines, the occupant list or the recorded requests. The rooms and
 * the chat windows need each other, so one fixture object hosts both and hands each the same
 * settings, sounds, toasts and clock. Join before calling the readers, because they look a room up
 * by its JID among the rooms already known.
 */
#pragma once

// The rooms concern over the real chat windows on fake windows, with a recording connection, a manual local
// clock, the program's texts and skin, and recording sounds, toasts and affiliation-list windows.
#include "ChatFakes.h"
#include "data/SmileySetFolder.h"
#include "support/ShownText.h"
#include "support/StringPrinter.h"

#include "app/ChatRooms.h"
#include "app/RoomDialogs.h"
#include "app/ChatWindows.h"
#include "base/TimeFormat.h"
#include "base/XmlDocument.h"
#include "data/AvatarStore.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "data/SkinTemplates.h"
#include "data/SmileyTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace quorvalen {

/// A connection that records the room requests as words.
class RoomConnection : public ChatConnection {
public:
    bool joinRoomWithPassword(const String& room, const String& nick, const String& password) override {
        sent.push_back("join " + room.toUtf8() + "/" + nick.toUtf8() + " '" + password.toUtf8() + "'");
        return true;
    }
    bool leaveRoom(const String& room, const String& nick) override {
        sent.push_back("leave " + room.toUtf8() + "/" + nick.toUtf8());
        return true;
    }
    bool setRoomAffiliationNoReason(const String& room, const String& jid, int affiliation) override {
        sent.push_back("affiliation " + room.toUtf8() + " " + jid.toUtf8() + " " + std::to_string(affiliation));
        return true;
    }
    bool requestRoomAffiliationList(const String& room, int affiliation) override {
        sent.push_back("list " + room.toUtf8() + " " + std::to_string(affiliation));
        return true;
    }
    bool changeRoomNick(const String& room, const String& nick) override {
        sent.push_back("nick " + room.toUtf8() + "/" + nick.toUtf8());
        return true;
    }
    bool setRoomSubject(const String& room, const String& subject) override {
        sent.push_back("subject " + room.toUtf8() + " '" + subject.toUtf8() + "'");
        return true;
    }
};

/// An affiliation-list window that keeps what it was given.
class FakeAffiliationList : public AffiliationListView {
public:
    FakeAffiliationList(String room, int kind) : room_(std::move(room)), kind_(kind) {}
    String roomJid() const override { return room_; }
    int kind() const override { return kind_; }
    bool isShown() const override { return shown; }
    void showCentredOver(const Rect& rect) override {
        shown = true;
        over = rect;
    }
    void hideWindow() override { shown = false; }
    // Replaces the earlier list rather than adding to it, so jids holds just what the last call
    // gave.
    void setJids(const Vector<String>& list) override {
        jids.clear();
        for (const String& jid : list) {
            jids.push_back(jid.toUtf8());
        }
    }
    void activate() override { ++activations; }

    bool shown = false;
    Rect over;
    std::vector<std::string> jids;
    int activations = 0;

private:
    String room_;
    int kind_;
};

/// The join-room dialog as the test scripts it: the answer and the room chosen; what it was given is kept.
class ScriptedRoomDialogs : public RoomDialogs {
public:
    int joinRoom(RoomInfo& room, const Vector<RoomInfo>& recent, const String& userName) override {
        // The count starts at -1, so a dialog never shown differs from one shown with no recent
        // rooms, which gives 0.
        offered = recent.count();
        shownUserName = userName;
        // Only an answer of 1 writes the chosen room back; with another answer the caller's room
        // stays as it was passed in.
        if (answer == 1) {
            room = chosen;
        }
        return answer;
    }
    int changeNick(String& nick, ChatWindowView* over) override {
        // The nick is both input and output, so what the dialog was opened with is kept before the
        // new one overwrites it. The topic dialog below works the same way.
        shownNick = nick;
        shownOver = over;
        if (nickAnswer == 1) {
            nick = newNick;
        }
        return nickAnswer;
    }
    int editTopic(String& topic, ChatWindowView* over) override {
        shownTopic = topic;
        shownOver = over;
        if (topicAnswer == 1) {
            topic = newTopic;
        }
        return topicAnswer;
    }
    int answer = 0;
    RoomInfo chosen;
    int offered = -1;
    String shownUserName;
    /// The change-nick and topic dialogs: the answers, the texts entered and what they were shown with.
    int nickAnswer = 0;
    String newNick;
    int topicAnswer = 0;
    String newTopic;
    String shownNick;
    String shownTopic;
    ChatWindowView* shownOver = nullptr;
};

/// One room line of a page, cut into its parts.
struct RoomLine {
    std::string timestamp;
    std::string timestampColor;
    std::string nickname;
    std::string nicknameColor;
    std::string message;
    std::string messageColor;
};

/// A room window closed leaves its room, as the controller's hooks do.
class RoomClosingHooks : public NullChatHooks {
public:
    // Holds a reference to the pointer, not to the object: the hooks member is built while the
    // fixture's rooms pointer is still empty, and the object is looked up when a window closes.
    explicit RoomClosingHooks(std::unique_ptr<ChatRooms>& rooms) : rooms_(rooms) {}
    void roomWindowClosed(const String& roomJid) override { rooms_->roomWindowClosed(roomJid); }

private:
    std::unique_ptr<ChatRooms>& rooms_;
};

class ChatRoomsFixture : public ::testing::Test, public ChatHost, public RoomHost {
public:
    static constexpr const char* kRoom = "lounge@conference.example.test";

protected:
    ChatRoomsFixture() {
        skin.selectSkin(u"classic");
        texts.selectLanguage(u"en");
        settings.username = u"alice@example.test";
        connection.bareJid = u"alice@example.test";
        RoomServices room;
        room.settings = &settings;
        // The comma expression counts the save and then returns 0 as the result.
        room.saveSettings = [this] { return ++saves, 0; };
        // The clock is read at each call, and the chat lines read the same member, so a test that
        // adds 60 to it moves both on together.
        room.now = [this] { return clock; };
        room.langString = [this](int n) { return texts.getLangString(n); };
        room.dialogs = &dialogs;
        room.sounds = &sounds;
        room.toasts = &toasts;
        // Posted events run at once, so their effects are there when the call returns. Those given
        // to postLater wait in a queue until the test calls runLater.
        room.postEvent = [](const char*, std::function<void()> handler) { handler(); };
        room.postLater = [this](const char* name, std::function<void()> handler) {
            later.push_back({name, std::move(handler)});
        };
        room.makeAffiliationList = [this](AffiliationListListener&, const String& jid, int kind) {
            auto list = std::make_unique<FakeAffiliationList>(jid, kind);
            // The caller owns the list; the fixture keeps a plain pointer for inspection, good
            // only while that owner keeps the window.
            lists.push_back(list.get());
            return list;
        };
        // The rooms come first because the chat services below take a pointer to them. The chat
        // windows do not exist yet, so roomChats must not be called until the constructor has
        // finished.
        rooms = std::make_unique<ChatRooms>(std::move(room), static_cast<RoomHost&>(*this));

        ChatServices chat;
        chat.makeWindow = [this](const RosterElementContainer& contact, ChatViewListener&) {
            auto window = std::make_unique<FakeChatWindow>(contact, stacks);
            // Only a room's window gets an occupant list; for other contacts the fixture leaves
            // the pointer alone. The fixture owns the list and the window merely points at it.
            if (contact->network == ChatRooms::kRoomNetwork) {
                occupantLists.push_back(std::make_unique<FakeOccupantList>());
                window->occupants = occupantLists.back().get();
            }
            made.push_back(window.get());
            return window;
        };
        chat.sounds = &sounds;
        chat.toasts = &toasts;
        chat.joinedRooms = rooms.get();
        chat.hooks = &hooks;
        chat.settings = &settings;
        chat.lines.skin = &skin;
        chat.lines.smileys = &smileys;
        chat.lines.avatars = &avatars;
        chat.lines.texts = &texts;
        chat.lines.now = [this] { return clock; };
        chats = std::make_unique<ChatWindows>(std::move(chat), static_cast<ChatHost&>(*this), contacts, listener);
    }

    ~ChatRoomsFixture() override {
        // The windows hold elements the rooms know: they go first, as in the controller.
        chats.reset();
        rooms.reset();
    }

    // The chat concern's host and the rooms concern's host.
    XmppConnectionPort* chatConnection() const override { return roomConnection(); }
    // With connected false there is no connection at all, as after a failure. The cast is needed
    // because the method is const while the port it returns is not.
    XmppConnectionPort* roomConnection() const override {
        return connected ? const_cast<RoomConnection*>(&connection) : nullptr;
    }
    bool isSessionReady() const override { return connected; }
    MainWindowView* chatMainWindow() const override { return const_cast<FakePlacedMainWindow*>(&mainWindow); }
    String ownFullName() const override { return u"Alice"; }
    RosterElement* findOrCreateContact(const String& jid) override {
        // The qualified name reaches the namespace's function; unqualified, the name would find
        // this member, which hides it.
        return quorvalen::findOrCreateContact(contacts, jid, [](const String& bare) { return bare; }, 0);
    }
    ChatWindows& roomChats() override { return *chats; }
    /// As the controller's: an occupant's change reaches its room's occupant list.
    void refreshContact(RosterElement* element) override {
        // Recorded before the network is looked at, so refreshes of ordinary contacts are listed
        // too, though only occupants are passed on to the rooms.
        refreshed.push_back(element->jid.toUtf8());
        if (element->network == ChatRooms::kOccupantNetwork) {
            rooms->refreshOccupant(element);
        }
    }
    void requestVCardIfNeeded(RosterElement* element) override { vcardChecks.push_back(element->jid.toUtf8()); }
    void startBlinking() override { ++blinkStarts; }
    void hideHoverCard() override {}

    // Driving the concern.

    /// Records the room as visited (as the join dialog does) and joins it.
    void join(const char* room = kRoom, const char* nick = "alice", const char* password = "") {
        const std::string jid(room);
        const auto at = jid.find('@');
        RoomInfo info;
        info.room = String::fromUtf8(jid.substr(0, at));
        info.host = String::fromUtf8(jid.substr(at + 1));
        info.nick = String::fromUtf8(nick);
        info.password = String::fromUtf8(password);
        // Must precede the join, which is given only the JID: the nick and password reach it
        // through this record.
        rooms->addRecentRoom(info);
        rooms->joinChatRoom(info.getJid());
    }
    /// A presence of the room, through the connection's slot.
    void presence(const std::string& xml) { rooms->onXmppGroupChatPresence(XmlDocument(String::fromUtf8(xml))); }
    /// An occupant's available presence in the default room.
    void arrive(const char* nick, const std::string& extra = "") {
        // The extra text lands inside the x element after the item, which suits a status code but
        // not a show or status text; those belong directly under the presence and need presence()
        // itself. The nick is pasted in as it stands, so it must be valid inside an XML attribute.
        presence(std::string("<presence from='") + kRoom + "/" + nick +
                 "'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' role='participant'/>" +
                 extra + "</x></presence>");
    }
    // A sender without "/nick" is the room itself, a stamp marks a line as delayed, and a topic is
    // sent as a subject, usually with an empty body.
    void message(const char* from, const char* body, const char* stamp = "", const char* subject = "") {
        rooms->onXmppGroupMessage(String::fromUtf8(from), String::fromUtf8(body), String::fromUtf8(stamp),
                                  String::fromUtf8(subject));
    }
    void runLater() {
        // The queue is taken out before it runs, so a handler that posts another does not disturb
        // the loop; the new one waits for the next call.
        auto pending = std::move(later);
        later.clear();
        for (auto& [name, handler] : pending) {
            handler();
        }
    }

    // Reading the results.

    MucInfo& info(const char* room = kRoom) {
        MucInfo* found = rooms->findRoom(String::fromUtf8(room));
        EXPECT_NE(found, nullptr) << room;
        return *found;
    }
    RosterElement* occupant(const std::string& nick, const char* room = kRoom) {
        const auto found = info(room).occupants.find(String::fromUtf8(std::string(room) + "/" + nick));
        return found != info(room).occupants.end() ? found->second.get() : nullptr;
    }
    FakeChatWindow* roomWindow(const char* room = kRoom) {
        // The cast holds because makeWindow builds nothing but FakeChatWindow. The result is null
        // when the room has no view, as after closed views are destroyed.
        return static_cast<FakeChatWindow*>(chats->findChatView(info(room).room.get()));
    }
    FakeOccupantList& occupantList(const char* room = kRoom) {
        return *static_cast<FakeOccupantList*>(roomWindow(room)->occupants);
    }
    /// The room window's last line, cut into its parts; empty parts when it is no room line.
    RoomLine lastLine(const char* room = kRoom) {
        const FakeChatWindow* window = roomWindow(room);
        RoomLine line;
        if (window == nullptr || window->lines.empty()) {
            return line;
        }
        // The first two texts may hold no tag, while the message may hold markup such as "<b>" and
        // line breaks, hence the class that matches any character. Compiled once, on first use.
        static const std::regex parts(
            "<span style=\"color:(#[0-9a-f]{6});\">([^<]*)</span> <span style=\"color:(#[0-9a-f]{6});\">([^<]*)</span> "
            "<span style=\"color:(#[0-9a-f]{6});\">([\\s\\S]*)</span></div>");
        std::smatch match;
        if (std::regex_search(window->lines.back(), match, parts)) {
            // In the page the colour precedes its text, so the odd groups are colours and the even
            // ones texts; each pair is swapped to fit RoomLine. A test about the isolates
            // themselves must read the window's lines directly.
            line = {testsupport::withoutIsolates(match[2].str()), match[1],
                    testsupport::withoutIsolates(match[4].str()), match[3],
                    testsupport::withoutIsolates(match[6].str()), match[5]};
        }
        return line;
    }
    std::string lastPageLine(const char* room = kRoom) {
        const FakeChatWindow* window = roomWindow(room);
        return window == nullptr || window->lines.empty() ? std::string()
                                                          : testsupport::withoutIsolates(window->lines.back());
    }

    SmileySetFolder folder{{":-)"}};
    SkinTemplates skin;
    SmileyTable smileys;
    AvatarStore avatars;
    LanguageTable texts;
    Settings settings;
    ContactMap contacts;
    FakeStacks stacks;
    FakePlacedMainWindow mainWindow;
    RoomConnection connection;
    ScriptedRoomDialogs dialogs;
    RecordingSounds sounds;
    RecordingToasts toasts;
    NullChatListener listener;
    RoomClosingHooks hooks{rooms};
    // Clearing this announces nothing: a test that wants the failure handled calls
    // onConnectionLost on the rooms as well.
    bool connected = true;
    /// The local wall clock: 14 December 2026, 9:05.
    LocalTime clock = makeLocalTime(2026, 12, 14, 9, 5, 0);
    int saves = 0;
    std::vector<std::pair<std::string, std::function<void()>>> later;
    std::vector<FakeAffiliationList*> lists;
    std::vector<std::unique_ptr<FakeOccupantList>> occupantLists;
    std::vector<std::string> refreshed;
    std::vector<std::string> vcardChecks;
    int blinkStarts = 0;
    // Windows are added as they are made and not removed when destroyed, so an older entry may
    // point at a window that is gone.
    std::vector<FakeChatWindow*> made;
    std::unique_ptr<ChatRooms> rooms;
    // Declared after all it points to, so that the services, the contacts and the rooms outlive
    // it.
    std::unique_ptr<ChatWindows> chats;
};

}  // namespace quorvalen
