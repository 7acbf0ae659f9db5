#pragma once

#include "base/String.h"
#include "base/Vector.h"

#include <functional>

namespace quorvalen {

class RosterElement;

/// The targets of the controller's commands that other concerns own: chat windows, the contact list, the
/// search box, calls, rooms, dialogs and the web-page window. Each concern fills its entries when it is
/// set up; an empty entry does nothing (or answers "cancelled"), so the command tables stay whole in one
/// place while their targets are built.
///
/// Thread: UI thread; dialogs run nested loops, during which the caller's row or toast may go.
struct CommandHooks {
    // Chats and the contact list.
    /// The element a JID denotes: a joined room, one of its occupants, or a contact; null for none.
    std::function<RosterElement*(const String& jid)> findContact;
    /// Shows the contact's chat window, activated when asked.
    std::function<void(RosterElement* contact, bool activate)> showChatView;
    /// Shows a change of the contact in its row, chat window and room.
    std::function<void(RosterElement* contact)> refreshContact;
    /// Puts the contact list's selection to none.
    std::function<void()> clearListSelection;
    /// The text of the inline rename just committed.
    std::function<String()> renameText;
    /// Takes the contact's row out of the list and refills it.
    std::function<void(RosterElement* contact)> removeFromList;
    /// The list takes the view options of the settings (it rebuilds when one changed).
    std::function<void()> applyListOptions;
    /// Rooms' occupant lists show pictures or not (rebuilt where that changes).
    std::function<void(bool showPictures)> setOccupantPictures;
    /// Whether the contact list is on screen.
    std::function<bool()> contactListVisible;

    // The search box.
    std::function<String()> searchText;
    std::function<void(const String& text)> setSearchText;
    /// Filters the contact list by the search text (trimmed, lower-cased).
    std::function<void(const String& filter)> setListFilter;

    // Calls.
    std::function<void(RosterElement* contact)> startVoiceCall;
    std::function<void(RosterElement* contact)> startVideoCall;
    std::function<void(RosterElement* contact)> acceptCall;
    std::function<void(RosterElement* contact)> endCall;
    std::function<void(RosterElement* contact)> toggleMute;
    std::function<void(RosterElement* contact)> makeCallActive;
    /// The service bot sent new relay lists: the relays are probed and ranked.
    std::function<void()> startRelayProbe;
    /// A call ended because its transport failed: the relays are probed again.
    std::function<void()> probeRelaysAfterCallFailure;

    // Rooms.
    /// Whether the bare JID is a room joined now.
    std::function<bool(const String& bareJid)> isJoinedRoom;
    /// The topic dialog over the room's chat window; sets the subject on OK.
    std::function<void(RosterElement* room)> editRoomTopic;
    /// The change-nick dialog over the room's chat window; rejoins with the new nick on OK.
    std::function<void(RosterElement* room)> changeRoomNick;
    /// Records which affiliation list (4 owner, 3 admin, 2 member, 1 outcast) was asked for the room.
    std::function<void(const String& roomJid, int list)> notePendingMucList;
    /// The join-room dialog; joins the chosen room on OK.
    std::function<void()> joinRoomDialog;
    /// The join-room dialog prefilled with the room (may be empty) and host, from the discovery browser's
    /// "@Join"; the chosen room is recorded and joined on OK.
    std::function<void(const String& room, const String& host)> joinRoomAt;

    // Dialogs and windows.
    std::function<void()> showAbout;
    /// The add-friends dialog prefilled with the text: 1 when the user confirmed, with the addresses
    /// entered; then the confirmation page is shown by `showAddFriendsDone` with the addresses invited.
    std::function<int(const String& text, Vector<String>& addresses)> showAddFriends;
    std::function<void(const Vector<String>& addresses)> showAddFriendsDone;
    /// The remove-friend dialog with the text: 1 remove, 2 remove and block, else cancelled.
    std::function<int(const String& text)> showRemoveFriend;
    std::function<void()> showConnectionSettings;
    std::function<void()> openDiscoveryRoot;
    std::function<void()> openDiscoveryCredits;
    /// Places and shows the dial pad when it exists and is hidden.
    std::function<void()> showDialPad;
    /// The web-page window with the page and title.
    std::function<void(const String& url, const String& title)> showWebPage;
};

}  // namespace quorvalen
