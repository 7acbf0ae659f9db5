// Chat rooms: the concern's services and hooks, and the room slots of the connection.
#include "app/MainForm.h"

#include "app/CallQueue.h"
#include "base/LocalTime.h"
#include "data/Settings.h"

namespace quorvalen {

// Builds the room concern and ties it to the controller through hook tables: session hooks for the
// stages of a session, chat and command hooks for the user's actions, timer hooks for clean-up.
// Room stanzas go from the connection's slots straight to the concern. The toast stack must be
// made before this runs, because its pointer is taken here.
void MainForm::makeRooms() {
    RoomServices rooms;
    rooms.settings = services_.settings;
    rooms.saveSettings = services_.saveSettings;
    rooms.now = services_.localTime;
    rooms.langString = services_.langString;
    rooms.dialogs = services_.roomDialogs;
    rooms.sounds = services_.sounds;
    // Borrowed, and null when no toast stack was made. The destructor drops the rooms before the
    // toasts, so the pointer outlasts its user.
    rooms.toasts = toasts_.get();
    rooms.postEvent = [this](const char* name, std::function<void()> handler) {
        connection_->post(name, std::move(handler));
    };
    // Goes to the queue directly instead of through connection control. The owner's token ties the
    // record to this object: it is dropped unrun if the controller goes first.
    rooms.postLater = [this](const char* name, std::function<void()> handler) {
        services_.queue->post(owner_.token(), name, std::move(handler));
    };
    rooms.makeAffiliationList = services_.makeAffiliationList;
    rooms_ = std::make_unique<ChatRooms>(std::move(rooms), static_cast<RoomHost&>(*this));

    sessionHooks_.showRoomsOffline = [this] { rooms_->onSessionAuthenticated(); };
    sessionHooks_.rejoinRooms = [this] { rooms_->onSessionReady(); };
    // Runs when the connection is lost, while the rooms are still known; they are forgotten only
    // at log-off.
    sessionHooks_.showUnechoedRoomLines = [this] { rooms_->onConnectionLost(); };
    // `onLoggedOff` runs this after destroying the chat windows, which read the rooms.
    sessionHooks_.forgetRooms = [this] { rooms_->forgetAll(); };
    chatHooks_.onRoomWindowClosed = [this](const String& jid) { rooms_->roomWindowClosed(jid); };
    chatHooks_.onRoomLink = [this](const String& jid) { rooms_->joinRoomFromLink(jid); };
    commandHooks_.isJoinedRoom = [this](const String& jid) { return rooms_->isJoined(jid); };
    commandHooks_.notePendingMucList = [this](const String& jid, int list) { rooms_->notePendingMucList(jid, list); };
    commandHooks_.joinRoomDialog = [this] { rooms_->chooseRoomToJoin(); };
    commandHooks_.editRoomTopic = [this](RosterElement* room) { rooms_->editRoomTopic(room); };
    commandHooks_.changeRoomNick = [this](RosterElement* room) { rooms_->changeRoomNick(room); };
    commandHooks_.joinRoomAt = [this](const String& room, const String& host) { rooms_->chooseRoomToJoin(room, host); };
    commandHooks_.setOccupantPictures = [this](bool showPictures) { rooms_->setOccupantPictures(showPictures); };
    timerHooks_.destroyClosedMucListViews = [this] { rooms_->destroyClosedMucListViews(); };
    timerHooks_.removeOfflineOccupants = [this] { rooms_->removeOfflineOccupants(); };
    // This hook serves the chats, not the rooms. It reaches them through the member when it runs,
    // so they need not exist yet here. Without a clock service the system's local time is used.
    timerHooks_.destroyClosedChatViews = [this] {
        chats_->destroyClosedViews(services_.localTime ? services_.localTime() : currentLocalTime());
    };
}

// The connection's thread: the concern reads the stanza and posts.

void MainForm::onXmppGroupMessage(const String& from, const String& body, const String& stamp,
                                  const String& subject) {
    rooms_->onXmppGroupMessage(from, body, stamp, subject);
}

void MainForm::onXmppGroupChatError(const String& from, const String& code, const String& text) {
    rooms_->onXmppGroupChatError(from, code, text);
}

void MainForm::onXmppGroupChatPresence(XmlElement presence) { rooms_->onXmppGroupChatPresence(presence); }

void MainForm::onXmppMucList(const String& from, int affiliation, XmlElement query) {
    rooms_->onXmppMucList(from, affiliation, query);
}

}  // namespace quorvalen
