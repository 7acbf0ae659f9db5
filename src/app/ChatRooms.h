#pragma once

#include "app/AffiliationListView.h"
#include "app/JoinedRooms.h"
#include "app/MucInfo.h"
#include "app/RoomPresence.h"
#include "base/LocalTime.h"
#include "base/String.h"
#include "base/Vector.h"
#include "data/RoomInfo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace quorvalen {

class ChatWindows;
class EventSounds;
class RoomDialogs;
class RosterElement;
class ToastStackView;
class XmlElement;
class XmppConnectionPort;
struct Settings;

/// What the rooms concern asks of the controller that hosts it. Thread: UI thread.
class RoomHost {
public:
    virtual ~RoomHost() = default;
    /// The current connection, or null.
    virtual XmppConnectionPort* roomConnection() const = 0;
    /// The chat windows, the rooms' among them.
    virtual ChatWindows& roomChats() = 0;
    /// Shows a change of the element in its row, its chat window's caption and its room's occupant list.
    virtual void refreshContact(RosterElement* element) = 0;
    /// Asks for the element's vCard when its photo is neither here nor asked for.
    virtual void requestVCardIfNeeded(RosterElement* element) = 0;
    /// Starts the blinking of the flashing windows' and the tray's icons, when it is not on yet.
    virtual void startBlinking() = 0;
};

/// What the rooms concern is given (borrowed; each must outlive it).
struct RoomServices {
    /// The recently visited rooms (`rooms`) and the account's user name.
    Settings* settings = nullptr;
    /// Writes the settings; empty: `saveSettings`.
    std::function<int()> saveSettings;
    /// The local wall clock; empty: `currentLocalTime`.
    std::function<LocalTime()> now;
    /// The user-visible text n of the language table.
    std::function<String(int n)> langString;
    /// The join-room dialog; null: none is shown.
    RoomDialogs* dialogs = nullptr;
    EventSounds* sounds = nullptr;    ///< null: no sounds
    ToastStackView* toasts = nullptr;  ///< null: no toasts
    /// Runs a handler of the connection's events later on the UI thread, unless the connection that sent
    /// them was replaced meanwhile. Called on the connection's thread.
    std::function<void(const char* name, std::function<void()> handler)> postEvent;
    /// Runs a handler later on the UI thread, after the current event has returned.
    std::function<void(const char* name, std::function<void()> handler)> postLater;
    /// Makes a hidden affiliation-list window of the room and kind, reporting to the listener; empty or
    /// null: the lists that arrive are not shown.
    std::function<std::unique_ptr<AffiliationListView>(AffiliationListListener& listener, const String& roomJid,
                                                       int kind)>
        makeAffiliationList;
};

/// The multi-user chat rooms: the rooms joined since the user logged on (each with its own element, its
/// occupants' elements and its window) and the recently visited rooms of the settings; joining and leaving,
/// "conference:" links, the rooms' part of signing in and off, the rooms' messages, occupants' presence and
/// errors, the affiliation lists the server sends back, and the minute's clean-up of offline occupants and
/// hidden list windows.
///
/// Room JIDs are lower-cased on joining, so the records match the stanzas of the room whatever letters the
/// user typed. A room is left by the user closing its window, and marked left without a leave presence when
/// the server refused the join or put the user out (kicked or banned): such a room is not joined again on
/// reconnection. Only kicks and bans write an event line; joins, leaves and nick changes change the occupant
/// list alone.
///
/// Thread: the `onXmpp*` slots run on the connection's thread, read their arguments into fresh values and
/// post them (`RoomServices::postEvent`); everything else runs on the UI thread. Ownership: owns the room
/// records and the affiliation-list windows; borrows its services and host.
class ChatRooms : public JoinedRooms, public AffiliationListListener {
public:
    /// The palette of nicknames and the colours of the lines, 0xRRGGBB.
    static constexpr uint32_t kOwnColor = 0xFF0000;
    static constexpr uint32_t kHistoryColor = 0x008000;
    static constexpr uint32_t kMentionColor = 0xFF0000;
    static constexpr uint32_t kTopicColor = 0x4646A0;
    static constexpr uint32_t kErrorColor = 0xC00000;
    /// The line that follows a refused join, in the grey of the windows' presence lines.
    static constexpr uint32_t kRefusedColor = 0x777777;
    /// Network codes of a room's own element and of an occupant's.
    static constexpr int kRoomNetwork = 1;
    static constexpr int kOccupantNetwork = 11;

    ChatRooms(RoomServices services, RoomHost& host);
    ~ChatRooms() override;
    ChatRooms(const ChatRooms&) = delete;
    ChatRooms& operator=(const ChatRooms&) = delete;

    // JoinedRooms
    MucInfo* findRoom(const String& roomJid) const override;
    /// Every room joined since logon, by bare JID.
    const std::map<String, std::unique_ptr<MucInfo>>& rooms() const { return rooms_; }

    // Joining and leaving (ChatRooms.cpp).
    /// The user joins the room (its JID lower-cased) with the nick and password of its recently visited
    /// record: sends the join presence, makes the room's record and element the first time, marks it joined
    /// now and shows its window activated. Nothing for a room that is not among the recently visited rooms.
    void joinChatRoom(const String& roomJid);
    /// Leaves a joined room: the leave presence, the room element offline, its occupant list emptied and
    /// every occupant offline (the records stay). Nothing for a room never joined.
    void leaveChatRoom(const String& roomJid);
    /// The join-room dialog, started with the room and host given (the discovery browser's "@Join"), else
    /// with the recently visited rooms; the room chosen is recorded and joined.
    void chooseRoomToJoin(const String& roomName = String(), const String& host = String());
    /// Records the room chosen (in the join-room dialog or the discovery browser) as visited and joins it;
    /// nothing for a record without room or host.
    void joinChosenRoom(RoomInfo& room);
    /// Records a visit in the recently visited rooms (see `recordRecentRoom`) and saves the settings; the
    /// record's timestamp becomes now.
    void addRecentRoom(RoomInfo& info);
    /// A "conference:" link of a chat page, with the room JID written after its prefix: the room, lower-cased
    /// (a resource dropped), is recorded as visited (its own record, or one with the node of the account's
    /// user name as nick and no password) and joined once the click's event has returned. A JID without a
    /// room or a host before and after its "@" is ignored.
    void joinRoomFromLink(const String& roomJidAsWritten);
    /// The room's window was closed: the room is left and its shown affiliation lists are hidden.
    void roomWindowClosed(const String& roomJid);

    // The room's topic and the user's nick (ChatRooms.cpp).
    /// The topic dialog over the room's window with its topic; on OK the new one is sent as the subject.
    /// Nothing for a room not joined now.
    void editRoomTopic(RosterElement* room);
    /// The change-nick dialog over the room's window with the user's nick; on OK that becomes the nick, the
    /// nick-change presence goes to the room (not a new join) and the room's recently visited record keeps
    /// it. Nothing for a room not joined now.
    void changeRoomNick(RosterElement* room);

    // The session (ChatRooms.cpp).
    /// The connection failed: every line sent to a room that the room never echoed is written into the
    /// room's window as not delivered, with its text ("Not delivered to room <room> - [<text>]").
    void onConnectionLost();
    /// Signed in again: the joined rooms and their occupants are shown offline until they are rejoined
    /// (after the lines of the last connection that no room echoed, as `onConnectionLost`).
    void onSessionAuthenticated();
    /// The session is ready: every room still joined is joined again, as `joinChatRoom` does, except that
    /// an open window of the room stays as the user left it (minimized, folded, where it was, not activated)
    /// and the keys stay where they are.
    void onSessionReady();
    /// Logged off: every room record goes (and with it the affiliation lists asked for).
    void forgetAll();

    // The occupant lists (ChatRooms.cpp).
    /// The occupant's row in its room window's list follows its element: updated while present, else
    /// removed. Nothing for an occupant of a room never joined or without a window.
    void refreshOccupant(RosterElement* occupant);
    /// The rooms' occupant lists show pictures or not (the other options stay).
    void setOccupantPictures(bool showPictures);
    /// The minute's housekeeping: occupants that are offline and held by nothing but their room go.
    void removeOfflineOccupants();

    // Affiliation lists (ChatRooms.cpp).
    /// The list of that kind (4 owner, 3 admin, 2 member, 1 outcast) was asked of the room. Each request
    /// is waited for on its own: the answers to several lists of one room each go to their kind's window.
    void notePendingMucList(const String& roomJid, int kind);
    /// The minute's housekeeping: hidden list windows are destroyed.
    void destroyClosedMucListViews();
    /// A JID added to a list window gets that list's affiliation. The list is asked for again, so the
    /// window shows what the server made of the change.
    void onJidAdded(AffiliationListView* view, const String& jid) override;
    /// A JID removed from the owner or admin list becomes a member; from the member or ban list, none. The
    /// list is asked for again.
    void onJidRemoved(AffiliationListView* view, const String& jid) override;
    /// The list windows made so far, oldest first.
    Vector<AffiliationListView*> mucListViews() const;

    // The connection's thread: the room slots (ChatRoomTraffic.cpp).
    void onXmppGroupMessage(const String& from, const String& body, const String& stamp, const String& subject);
    void onXmppGroupChatPresence(const XmlElement& presence);
    void onXmppGroupChatError(const String& from, const String& code, const String& text);
    /// The answer to the request for the room's list of that kind.
    void onXmppMucList(const String& from, int kind, const XmlElement& query);

    // UI thread: their handlers (ChatRoomTraffic.cpp).
    void rpcOnXmppGroupMessage(const String& from, const String& body, const String& stamp, const String& subject);
    void rpcOnXmppGroupChatPresence(const RoomPresence& presence);
    void rpcOnXmppGroupChatError(const String& from, const String& code, const String& text);
    void rpcOnXmppMucList(const String& from, int kind, const Vector<String>& jids);

private:
    /// Who joins a room: the user, or the program again on a new session after the connection was lost.
    enum class JoinAsked { ByUser, OnReconnection };

    /// The join of `joinChatRoom`; on a reconnection an open window of the room is left as it is.
    void join(const String& roomJidAsGiven, JoinAsked asked);
    LocalTime now() const;
    /// Sets the affiliation of the JID in the list window's room and asks for the window's list again.
    void changeAffiliation(AffiliationListView* view, const String& jid, int affiliation);
    String lang(int n) const;
    /// The room is out: its element offline, its window's occupant list empty, every occupant offline.
    void markLeft(MucInfo& info);
    /// The room echoed a line of the user's: it and every older line still waiting are done with (a room
    /// answers in order, so an older one it skipped was refused, with an error of its own).
    static void noteEcho(MucInfo& info, const String& body);
    /// Writes a room message, a topic or an event into the room's window and alerts as asked.
    void showRoomLine(MucInfo& info, const String& from, const String& body, const String& nickname,
                      const String& timeLabel, uint32_t nickColor, uint32_t messageColor, bool bold, bool alert);

    RoomServices services_;
    RoomHost& host_;
    std::map<String, std::unique_ptr<MucInfo>> rooms_;
    /// The affiliation lists asked for and not answered yet: room JID and kind to the number of requests.
    std::map<std::pair<String, int>, int> pendingMucLists_;
    /// The list windows made so far, oldest first.
    std::vector<std::unique_ptr<AffiliationListView>> mucListViews_;
};

}  // namespace quorvalen
