/*
 * Finds contacts by bare JID, adding a placeholder where there is none, and returns the whole map
 * to its offline state by resetting the elements in place, so pointers to them stay valid.
 */
#include "app/Contacts.h"

#include "xmpp/FastXmpp.h"

namespace quorvalen {

RosterElement* findOrCreateContact(ContactMap& contacts, const String& jid,
                                   const std::function<String(const String& bare)>& displayName,
                                   int colorIndex) {
    const String bare = bareJid(jid);
    auto found = contacts.find(bare);
    // An entry that holds no element counts as absent; the assignment at the end then fills it
    // under the same key.
    if (found != contacts.end() && found->second) {
        return found->second.get();
    }
    RosterElementContainer element(new RosterElement(colorIndex));
    element->jid = bare;
    element->fullJid = jid;
    element->name = displayName ? displayName(bare) : bare;
    element->notInRoster = true;
    // Taken before the move, after which `element` must not be used.
    RosterElement* raw = element.get();
    contacts[bare] = std::move(element);
    return raw;
}

void setContactsOffline(ContactMap& contacts) {
    for (auto& [key, element] : contacts) {
        if (!element) {
            continue;
        }
        element->fullJid = element->jid;
        element->show = 0;
        element->statusText = String();
        element->priority = 0;
        element->voice = false;
        element->video = false;
        element->fullJidVoice = false;
        element->fullJidVideo = false;
        element->resources.reset();
    }
}

}  // namespace quorvalen
