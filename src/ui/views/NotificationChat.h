#pragma once

#include "ui/views/Notification.h"

namespace quorvalen {

/// The toast of a chat or room message: the sender's picture, a bold title and up to four lines of the
/// message. A click on it opens the chat.
///
/// Thread: UI thread. Ownership: as `Notification`.
class NotificationChat : public Notification {
public:
    /// A message from the contact: its 64-pixel picture (the chat picture when it has none), the first word
    /// of its name as title.
    NotificationChat(NotificationListener* listener, const RosterElementContainer& contact, const String& text);
    /// A message in a room: the toast is about the room; the occupant's picture when the occupant is known
    /// and has one; the nick of `from` as title, the room's JID when `from` has none.
    NotificationChat(const RosterElementContainer& room, NotificationListener* listener,
                     const RosterElementContainer& occupant, const String& from, const String& text);

    bool isKind(int kind) const override { return kind == kKindChat || kind == kKindToast; }

private:
    void finish(const RosterElement* pictureOf, const String& text);
};

}  // namespace quorvalen
