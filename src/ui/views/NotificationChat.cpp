/*
 * Fills in a toast for a message from a contact or a room. Each constructor sets the title and the
 * contact that the stack later matches and reports, then ends in `finish` for picture, font and
 * body.
 */
#include "ui/views/NotificationChat.h"

#include "app/ElementAvatar.h"
#include "base/JidText.h"
#include "base/TextUtils.h"
#include "data/AvatarFiles.h"
#include "data/AvatarStore.h"
#include "data/ImageTable.h"

namespace quorvalen {

namespace {

constexpr unsigned kChatPicture = 5056;

}  // namespace

NotificationChat::NotificationChat(NotificationListener* listener, const RosterElementContainer& contact,
                                   const String& text)
    : Notification(listener) {
    setObjectName(QStringLiteral("NotificationChat"));
    contact_ = contact;
    if (contact) {
        title_ = firstWord(contact->name);
    }
    finish(contact.get(), text);
}

NotificationChat::NotificationChat(const RosterElementContainer& room, NotificationListener* listener,
                                   const RosterElementContainer& occupant, const String& from, const String& text)
    : Notification(listener) {
    setObjectName(QStringLiteral("NotificationChat"));
    contact_ = room;
    title_ = jidResource(from);
    // Without a nick in `from` the room's JID stands in; with no room either, the title stays
    // empty.
    if (title_.isEmpty() && room) {
        title_ = room->jid;
    }
    finish(occupant.get(), text);
}

void NotificationChat::finish(const RosterElement* pictureOf, const String& text) {
    if (pictureOf != nullptr) {
        const ElementAvatar avatar(*pictureOf);
        picture_ = AvatarStore::instance().getContactAvatarImage(kAvatarMedium, &avatar, false);
    }
    // Still null when there is no element or the store gave no picture for it.
    if (picture_ == nullptr) {
        picture_ = getImage(kChatPicture);
    }
    titleFont_ = defaultBoldFont();
    body_ = text;
    // Reads `body_`, so it must follow the assignment.
    setBodyText(4);
}

}  // namespace quorvalen
