#pragma once

#include "app/RosterElement.h"
#include "base/String.h"

namespace quorvalen {

/// Commands a toast turns its clicks into.
enum ToastCommand : int {
    kToastBodyClick = 0,  ///< a click on the toast's body (raw; never reaches the controller)
    kToastOpenChat = 55006,
    kToastAnswer = 55019,
    kToastIgnore = 55020,
    kToastClose = 55404,  ///< the close button or the window manager's close (raw)
};

/// What the toast stack tells the controller: the command chosen on a toast about that contact (55006 open
/// the chat, 55019 answer, 55020 ignore). The toast is already off screen when this runs, and the contact is
/// the one the toast was made for. Thread: UI thread.
class NotificationStackListener {
public:
    virtual ~NotificationStackListener() = default;
    virtual void onNotificationCommand(const RosterElementContainer& contact, int command) = 0;
};

/// What the controller calls on the stack of toasts: small windows beside the taskbar that announce incoming
/// messages and calls. At most four are on screen (a fifth pushes the oldest out); chat toasts expire after
/// ten seconds unless the pointer rests on the stack; call toasts stay until answered, ignored or removed.
///
/// Thread: UI thread only. Ownership: the controller owns the stack; the stack keeps a counted reference to
/// each toast's contact for as long as the toast exists. Toasts never take the focus.
class ToastStackView {
public:
    virtual ~ToastStackView() = default;

    /// A chat message from the contact; the toast's title is the first word of its name.
    virtual void addChat(const RosterElementContainer& contact, const String& text) = 0;
    /// A room message. `room` is the room's element (the toast is about it); `occupant` is the sender's
    /// occupant element when known (its picture is shown), else null; `from` is the sender's room JID, whose
    /// nick is the title (the room's JID when it has none).
    virtual void addGroupChat(const RosterElementContainer& room, const RosterElementContainer& occupant,
                              const String& from, const String& text) = 0;
    /// An incoming voice call from the contact, with "Answer" and "Ignore".
    virtual void addCall(const RosterElementContainer& contact) = 0;
    /// An incoming video call from the contact, with "Answer" and "Ignore".
    virtual void addVideoCall(const RosterElementContainer& contact) = 0;
    /// Takes the shown toast at that index (oldest first) off screen; other indexes are ignored.
    virtual void closeAt(int index) = 0;
    /// Takes every toast about this contact (by identity) off screen: the chat was activated, a call with
    /// it was accepted or ended.
    virtual void removeForContact(const RosterElement* contact) = 0;
    /// Takes every toast off screen and deletes them all (signing off).
    virtual void removeAll() = 0;
    /// The number of toasts on screen.
    virtual int shownCount() const = 0;
};

}  // namespace quorvalen
