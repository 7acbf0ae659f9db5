// Chat rooms: the room records, joining and leaving, links, the session's steps, the occupant lists, the
// affiliation lists and the minute's clean-up.
#include "app/ChatRooms.h"

#include "app/ChatWindowView.h"
#include "app/ChatWindows.h"
#include "app/ContactListView.h"
#include "app/RecentRooms.h"
#include "app/RoomDialogs.h"
#include "app/XmppConnectionPort.h"
#include "base/JidText.h"
#include "data/Settings.h"
#include "xmpp/FastXmpp.h"

#include <utility>

namespace quorvalen {

namespace {

constexpr int kAffiliationOwner = 4;
constexpr int kAffiliationAdmin = 3;
constexpr int kAffiliationMember = 2;
constexpr int kAffiliationNone = 0;

}  // namespace

ChatRooms::ChatRooms(RoomServices services, RoomHost& host) : services_(std::move(services)), host_(host) {}

ChatRooms::~ChatRooms() = default;

LocalTime ChatRooms::now() const { return services_.now ? services_.now() : currentLocalTime(); }

String ChatRooms::lang(int n) const { return services_.langString ? services_.langString(n) : String(); }

MucInfo* ChatRooms::findRoom(const String& roomJid) const {
    const auto found = rooms_.find(roomJid);
    return found != rooms_.end() ? found->second.get() : nullptr;
}

// Joining and leaving.

namespace {

/// The recently visited room of that JID; a record stored under capital letters matches too.
const RoomInfo* findRecentRoom(const std::map<String, RoomInfo>& rooms, const String& roomJid) {
    if (const auto exact = rooms.find(roomJid); exact != rooms.end()) {
        return &exact->second;
    }
    for (const auto& [key, info] : rooms) {
        if (key.toLowerCase() == roomJid) {
            return &info;
        }
    }
    return nullptr;
}

}  // namespace

void ChatRooms::joinChatRoom(const String& roomJid) { join(roomJid, JoinAsked::ByUser); }

void ChatRooms::join(const String& roomJidAsGiven, JoinAsked asked) {
    // The stanzas of the room are looked up by their lower-cased sender: the record must be keyed so too.
    const String roomJid = roomJidAsGiven.toLowerCase();
    const RoomInfo* found = findRecentRoom(services_.settings->rooms, roomJid);
    if (found == nullptr) {
        return;
    }
    const RoomInfo record = *found;
    if (XmppConnectionPort* xmpp = host_.roomConnection()) {
        xmpp->joinRoomWithPassword(roomJid, record.nick, record.password);
    }
    std::unique_ptr<MucInfo>& slot = rooms_[roomJid];
    if (slot == nullptr) {
        slot = std::make_unique<MucInfo>();
        RosterElementContainer room(new RosterElement);
        room->jid = roomJid;
        room->fullJid = roomJid;
        room->name = roomJid;
        room->notInRoster = true;
        room->network = kRoomNetwork;
        slot->room = std::move(room);
    }
    MucInfo& info = *slot;
    RosterElement* room = info.room.get();
    ChatWindows& chats = host_.roomChats();
    const bool windowKept = chats.findChatView(room) != nullptr;
    // The room sends its history and topic on every join: a window that kept its page shows only what it
    // does not show yet; a page made afresh shows all.
    if (windowKept) {
        info.shownLines.startRejoin();
    } else {
        info.shownLines.clear();
    }
    room->show = 1;
    info.nick = record.nick;
    info.joinedAt = now();
    info.ownPresenceSeen = false;
    host_.refreshContact(room);
    // The user did not ask for a rejoin after a reconnection and may be typing in another window meanwhile:
    // a room window restored, opened or activated then would take the next keys, and Enter, to another room,
    // and would count as read. An open window stays as the user left it.
    if (asked == JoinAsked::ByUser) {
        chats.showChatView(room, true);
    } else if (!windowKept || !room->chatOpen) {
        chats.showChatView(room, false);
    }
}

void ChatRooms::leaveChatRoom(const String& roomJid) {
    MucInfo* info = findRoom(roomJid);
    if (info == nullptr) {
        return;
    }
    // A room the server refused or put the user out of is left already.
    if (info->joinedAt > 0) {
        if (XmppConnectionPort* xmpp = host_.roomConnection()) {
            xmpp->leaveRoom(roomJid, info->nick);
        }
    }
    markLeft(*info);
}

void ChatRooms::markLeft(MucInfo& info) {
    info.room->show = 0;
    info.joinedAt = 0;
    info.ownPresenceSeen = false;
    // After the record says so: the window's buttons that need the user in the room follow it.
    host_.refreshContact(info.room.get());
    info.shownLines.endRejoin();
    if (ChatWindowView* view = host_.roomChats().findChatView(info.room.get())) {
        if (ContactListView* list = view->occupantListView()) {
            list->clear();
            list->refill();
        }
    }
    for (auto& [key, occupant] : info.occupants) {
        occupant->show = 0;
        occupant->statusText = String();
        occupant->voice = false;
        occupant->video = false;
        host_.refreshContact(occupant.get());
    }
}

void ChatRooms::chooseRoomToJoin(const String& roomName, const String& host) {
    if (services_.dialogs == nullptr) {
        return;
    }
    RoomInfo room;
    room.room = roomName;
    room.host = host;
    const Settings& settings = *services_.settings;
    if (services_.dialogs->joinRoom(room, mapValues(settings.rooms), settings.username) == 1) {
        joinChosenRoom(room);
    }
}

void ChatRooms::joinChosenRoom(RoomInfo& room) {
    if (room.getJid().isEmpty()) {
        return;
    }
    addRecentRoom(room);
    joinChatRoom(room.getJid());
}

void ChatRooms::addRecentRoom(RoomInfo& info) {
    recordRecentRoom(services_.settings->rooms, info, now());
    if (services_.saveSettings) {
        services_.saveSettings();
    } else {
        saveSettings();
    }
}

void ChatRooms::joinRoomFromLink(const String& roomJidAsWritten) {
    const String roomJid = stripResource(roomJidAsWritten).toLowerCase();
    RoomInfo info;
    if (const RoomInfo* known = findRecentRoom(services_.settings->rooms, roomJid)) {
        info = *known;
    } else {
        const int at = roomJid.indexOf(String(u"@"));
        if (at >= 0) {
            info.room = roomJid.substring(0, at);
            info.host = roomJid.substring(at + 1);
        }
        info.nick = jidNode(services_.settings->username);
    }
    // Nothing to join: the room would be recorded under an empty key.
    if (info.getJid().isEmpty()) {
        return;
    }
    addRecentRoom(info);
    // The join shows the room's window activated: not while the page that was clicked is still handling it.
    if (services_.postLater) {
        services_.postLater("MainForm::rpcJoinChatRoom", [this, roomJid] { joinChatRoom(roomJid); });
    }
}

void ChatRooms::roomWindowClosed(const String& roomJid) {
    leaveChatRoom(roomJid);
    for (const std::unique_ptr<AffiliationListView>& list : mucListViews_) {
        if (list->roomJid() == roomJid && list->isShown()) {
            list->hideWindow();
        }
    }
}

// The topic and the nick.

void ChatRooms::editRoomTopic(RosterElement* room) {
    MucInfo* info = room != nullptr ? findRoom(room->jid) : nullptr;
    if (info == nullptr || info->joinedAt <= 0 || services_.dialogs == nullptr) {
        return;
    }
    String topic = info->topic;
    const String roomJid = room->jid;
    if (services_.dialogs->editTopic(topic, host_.roomChats().findChatView(room)) != 1) {
        return;
    }
    // The dialog's loop may have run a sign-off meanwhile: the connection is asked for afresh.
    if (XmppConnectionPort* xmpp = host_.roomConnection()) {
        xmpp->setRoomSubject(roomJid, topic);
    }
}

void ChatRooms::changeRoomNick(RosterElement* room) {
    MucInfo* info = room != nullptr ? findRoom(room->jid) : nullptr;
    if (info == nullptr || info->joinedAt <= 0 || services_.dialogs == nullptr) {
        return;
    }
    String nick = info->nick;
    const String roomJid = room->jid;
    if (services_.dialogs->changeNick(nick, host_.roomChats().findChatView(room)) != 1) {
        return;
    }
    // Looked up again: the records may have gone while the dialog was open.
    info = findRoom(roomJid);
    if (info == nullptr) {
        return;
    }
    info->nick = nick;
    if (XmppConnectionPort* xmpp = host_.roomConnection()) {
        xmpp->changeRoomNick(roomJid, nick);
    }
    if (const RoomInfo* known = findRecentRoom(services_.settings->rooms, roomJid)) {
        RoomInfo record = *known;
        record.nick = nick;
        addRecentRoom(record);
    }
    if (ChatWindowView* view = host_.roomChats().findChatView(info->room.get())) {
        view->updateButtons();
    }
}

// The session.

void ChatRooms::onConnectionLost() {
    for (auto& [jid, info] : rooms_) {
        if (info->unechoedLines.empty()) {
            continue;
        }
        const Vector<String> lines = std::move(info->unechoedLines);
        info->unechoedLines = Vector<String>();
        ChatWindowView* view = host_.roomChats().getChatView(info->room.get());
        if (view == nullptr) {
            continue;
        }
        for (const String& text : lines) {
            host_.roomChats().lines().appendInfoLine(
                String(u"Not delivered to room ") + jid + u" - [" + text + u"]", *view, kErrorColor);
        }
    }
}

void ChatRooms::onSessionAuthenticated() {
    // A connection replaced without failing (new settings) takes its lines along all the same.
    onConnectionLost();
    for (auto& [jid, info] : rooms_) {
        if (info->joinedAt <= 0) {
            continue;
        }
        // Shown offline until the rejoin: the new session knows none of the room's occupants yet.
        const LocalTime joinedAt = info->joinedAt;
        markLeft(*info);
        info->joinedAt = joinedAt;
    }
}

void ChatRooms::onSessionReady() {
    Vector<String> joined;
    for (const auto& [jid, info] : rooms_) {
        if (info->joinedAt > 0) {
            joined.push_back(info->room->jid);
        }
    }
    for (const String& jid : joined) {
        join(jid, JoinAsked::OnReconnection);
    }
}

void ChatRooms::forgetAll() {
    rooms_.clear();
    pendingMucLists_.clear();
}

// The occupant lists.

void ChatRooms::refreshOccupant(RosterElement* occupant) {
    if (occupant == nullptr) {
        return;
    }
    const MucInfo* info = findRoom(bareJid(occupant->jid));
    ChatWindowView* view = info != nullptr ? host_.roomChats().findChatView(info->room.get()) : nullptr;
    ContactListView* list = view != nullptr ? view->occupantListView() : nullptr;
    if (list == nullptr) {
        return;
    }
    if (occupant->show != 0) {
        list->updateContact(occupant, true);
    } else {
        list->removeContact(occupant, true);
    }
}

void ChatRooms::setOccupantPictures(bool showPictures) {
    for (const auto& [element, view] : host_.roomChats().views()) {
        if (ContactListView* list = view->occupantListView()) {
            // An occupant list always sorts by presence and never shows the ones gone.
            list->setOptions(false, true, showPictures, false);
        }
    }
}

void ChatRooms::removeOfflineOccupants() {
    for (auto& [jid, info] : rooms_) {
        for (auto it = info->occupants.begin(); it != info->occupants.end();) {
            // The map's own reference is the only one: no list row or chat window shows the occupant.
            if (it->second->show == 0 && it->second->refCount() == 1) {
                it = info->occupants.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Affiliation lists.

void ChatRooms::notePendingMucList(const String& roomJid, int kind) {
    ++pendingMucLists_[{roomJid, kind}];
}

void ChatRooms::rpcOnXmppMucList(const String& from, int kind, const Vector<String>& jids) {
    // Keyed by kind as well: with two lists of one room open, an answer taken for the other kind would fill
    // the wrong window, and a removal there would send that window's affiliation change.
    const auto pending = pendingMucLists_.find({from, kind});
    if (pending == pendingMucLists_.end()) {
        return;
    }
    if (--pending->second == 0) {
        pendingMucLists_.erase(pending);
    }
    const MucInfo* info = findRoom(from);
    if (info == nullptr) {
        return;
    }
    RosterElement* room = info->room.get();
    ChatWindows& chats = host_.roomChats();
    ChatWindowView* view = chats.findChatView(room);
    if (!room->chatOpen || view == nullptr) {
        return;
    }
    chats.showChatView(room, true);
    AffiliationListView* window = nullptr;
    for (const std::unique_ptr<AffiliationListView>& list : mucListViews_) {
        if (list->roomJid() == from && list->kind() == kind && list->isShown()) {
            window = list.get();
            break;
        }
    }
    if (window == nullptr) {
        std::unique_ptr<AffiliationListView> made =
            services_.makeAffiliationList ? services_.makeAffiliationList(*this, from, kind) : nullptr;
        if (made == nullptr) {
            return;
        }
        window = made.get();
        mucListViews_.push_back(std::move(made));
        window->showCentredOver(view->windowRect());
    }
    window->setJids(jids);
    window->activate();
}

void ChatRooms::destroyClosedMucListViews() {
    for (int i = static_cast<int>(mucListViews_.size()) - 1; i >= 0; --i) {
        if (!mucListViews_[static_cast<std::size_t>(i)]->isShown()) {
            mucListViews_.erase(mucListViews_.begin() + i);
        }
    }
}

Vector<AffiliationListView*> ChatRooms::mucListViews() const {
    Vector<AffiliationListView*> views;
    for (const std::unique_ptr<AffiliationListView>& list : mucListViews_) {
        views.push_back(list.get());
    }
    return views;
}

void ChatRooms::onJidAdded(AffiliationListView* view, const String& jid) {
    changeAffiliation(view, jid, view->kind());
}

void ChatRooms::onJidRemoved(AffiliationListView* view, const String& jid) {
    const int kind = view->kind();
    // Off the owner or admin list is still a member; off the member or ban list, nothing.
    const int affiliation =
        kind == kAffiliationOwner || kind == kAffiliationAdmin ? kAffiliationMember : kAffiliationNone;
    changeAffiliation(view, jid, affiliation);
}

void ChatRooms::changeAffiliation(AffiliationListView* view, const String& jid, int affiliation) {
    XmppConnectionPort* xmpp = host_.roomConnection();
    if (xmpp == nullptr) {
        return;
    }
    const String room = view->roomJid();
    xmpp->setRoomAffiliationNoReason(room, jid, affiliation);
    // The server may refuse the change: the list it sends back next replaces the window's rows.
    notePendingMucList(room, view->kind());
    xmpp->requestRoomAffiliationList(room, view->kind());
}

}  // namespace quorvalen
