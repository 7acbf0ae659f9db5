#pragma once

#include "base/String.h"

#include <cstdint>

namespace quorvalen {

class ContactListView;
class RosterElement;

/// What the roster concern needs of the rest of the controller: the contact list, the chat windows, room
/// occupant lists and the service bot. `MainForm` implements it; tests record the calls.
///
/// Thread: UI thread. Errors: none; a contact without a chat window or room makes the chat and room calls
/// do nothing.
class RosterHost {
public:
    virtual ~RosterHost() = default;

    /// The main contact list; null while there is none.
    virtual ContactListView* contactList() = 0;
    /// True while the call queue is being drained: rows added then wait for the pass's refill.
    virtual bool isDraining() const = 0;

    /// The contact's chat window forgets the resource it wrote to, so the next message picks one afresh.
    virtual void clearChatPeerJid(RosterElement* contact) = 0;
    /// One of the contact's resources went unavailable (the contact's presence already follows): its chat
    /// window stops showing that the peer types when that resource was the one it talks to or none is left.
    virtual void chatPeerUnavailable(RosterElement* contact, const String& from) = 0;
    /// The contact's chat window shows its name, presence and buttons anew.
    virtual void updateChatCaption(RosterElement* contact) = 0;
    /// Appends an information line (colour 0xRRGGBB) to the contact's open chat window: a sentence of the
    /// program's in which each piece of peer text stands as an isolate of its own
    /// (`ChatLines::appendInfoSentence`).
    virtual void appendChatInfoLine(RosterElement* contact, const String& sentence, uint32_t colour) = 0;
    /// A room occupant changed: its row in the room's occupant list follows.
    virtual void refreshOccupant(RosterElement* contact) = 0;

    /// Adds the service bot to the roster (it was missing from the roster result).
    virtual void addServiceBot() = 0;
    /// Asks the service bot for the relay lists (the first roster of a sign-in).
    virtual void requestRelayLists() = 0;
};

}  // namespace quorvalen
