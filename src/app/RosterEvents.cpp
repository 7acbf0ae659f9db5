/*
 * Applies roster, presence and subscription stanzas to the shared contact map and tells the
 * contact list and chat windows through the host. The onXmpp handlers run on the connection
 * thread, parse there and post; their rpcOn counterparts run on the UI thread and alone touch the
 * contacts. Presence is merged over a contact's resources so that the element shows its best one.
 * Merged changes end in refreshContact, and an avatar hash can lead on to a vCard request. A
 * presence for a contact not in the map is dropped, so the contact must exist beforehand.
 */
#include "app/RosterEvents.h"

#include "app/ChatLines.h"
#include "app/ConnectionControl.h"
#include "app/ContactListView.h"
#include "app/JidNames.h"
#include "app/RosterHost.h"
#include "app/XmppConnectionPort.h"
#include "base/Random.h"
#include "base/TextUtils.h"
#include "base/XmlElement.h"
#include "data/AvatarStore.h"
#include "data/Settings.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/JidClassification.h"
#include "xmpp/XmppNames.h"

#include <utility>

namespace quorvalen {

namespace {

constexpr int kSubscriptionRemove = 4;
constexpr int kNetworkRoom = 1;
constexpr int kNetworkOccupant = 11;

/// Network kinds that always take a voice call: rooms, telephone numbers and the gateway's users.
bool alwaysVoice(int network) {
    return network == kNetworkRoom || network == network::kTelephone || network == network::kGateway;
}

}  // namespace

RosterEvents::RosterEvents(const RosterServices& services, RosterHost& host, ContactMap& contacts,
                           std::map<String, String>& vcardHashes, ConnectionControl& connection,
                           bool& rosterArrivedFlag)
    : services_(services),
      host_(host),
      contacts_(contacts),
      vcardHashes_(vcardHashes),
      connection_(connection),
      rosterArrivedFlag_(rosterArrivedFlag),
      names_(jidNamesOf(services.endpoints)) {}

AvatarStore& RosterEvents::avatars() const {
    return services_.avatars != nullptr ? *services_.avatars : AvatarStore::instance();
}

LocalTime RosterEvents::now() const { return services_.now ? services_.now() : currentLocalTime(); }

// Connection thread.

void RosterEvents::onXmppRoster(const XmlElement& iq) {
    // Shared so that the posted call can be copied and still mean the same object; this thread
    // stops using it once it is posted.
    auto roster = std::make_shared<ParsedRoster>(parseRosterIq(iq, names_, connection_.isGoogleTalk()));
    for (RosterElementContainer& element : roster->items) {
        element->colorIndex = static_cast<int>(services_.randomBelow ? services_.randomBelow(4) : randomBelow(4));
    }
    connection_.post("MainForm::rpcOnXmppRoster", [this, roster] { rpcOnXmppRoster(*roster); });
}

void RosterEvents::onXmppPresence(const XmlElement& presence) {
    PresenceInfo info = parsePresence(presence);
    connection_.post("MainForm::rpcOnXmppPresence", [this, info = std::move(info)] { rpcOnXmppPresence(info); });
}

void RosterEvents::onXmppSubscribe(const String& from) {
    connection_.post("MainForm::rpcOnXmppSubscribe", [this, from] { rpcOnXmppSubscribe(from); });
}

// UI thread.

void RosterEvents::rpcOnXmppRoster(ParsedRoster& roster) {
    // Pushes come from the server on the account's behalf; anyone else's is forged.
    if (roster.isPush && !roster.from.isEmpty() && roster.from != bareJid(connection_.ownBareJid())) {
        return;
    }
    for (RosterElementContainer& parsed : roster.items) {
        auto found = contacts_.find(parsed->jid);
        if (parsed->subscription == kSubscriptionRemove) {
            if (found != contacts_.end()) {
                // Removed from another client of the account too: the row goes with the contact.
                const RosterElementContainer gone = std::move(found->second);
                // The reference moved out above keeps the element alive past the erase, as
                // removeContact still needs it.
                contacts_.erase(found);
                if (ContactListView* list = host_.contactList(); list != nullptr && gone) {
                    list->removeContact(gone.get(), !host_.isDraining());
                }
            }
            continue;
        }
        RosterElementContainer stored;
        if (found == contacts_.end() || !found->second) {
            contacts_[parsed->jid] = parsed;
            stored = parsed;
        } else {
            // The existing element is updated in place, so its presence, avatar and chat state are
            // kept and references held elsewhere stay valid.
            stored = found->second;
            stored->subscription = parsed->subscription;
            stored->name = parsed->name;
            stored->group = parsed->group;
            if (parsed->activity != 0) {
                stored->activity = parsed->activity;
            }
            // A contact first met outside the roster is in it now, so the list shows it.
            stored->notInRoster = false;
        }
        // The posted call holds its own counted reference, so the element outlives a removal from
        // the map that happens before the call runs.
        connection_.post("MainForm::rpcOnRosterUpdateContact",
                         [this, stored] { rpcOnRosterUpdateContact(stored); });
    }
    roster.items.clear();
    // A push changes its contacts and ends here; only a full result marks the roster as loaded.
    if (!roster.isResult) {
        return;
    }
    // The service bot and its relay lists belong to accounts on the own service only.
    const bool ownService = services_.settings != nullptr &&
                            (services_.settings->account == String(accounttype::kQuorvalen) ||
                             services_.settings->account == String(accounttype::kRegisterQuorvalen));
    if (ownService && contacts_.find(bareJid(services_.endpoints.botJid)) == contacts_.end()) {
        host_.addServiceBot();
    }
    // rosterLoaded is set below, so another result while it stays true neither asks for relay
    // lists again nor raises the arrival flag.
    if (!connection_.rosterLoaded) {
        if (ownService) {
            host_.requestRelayLists();
        }
        rosterArrivedFlag_ = true;
    }
    connection_.rosterLoaded = true;
}

void RosterEvents::rpcOnRosterUpdateContact(const RosterElementContainer& contact) {
    // Every merged contact is shown anew, also one online under a resource (a rename must show).
    refreshContact(contact.get());
}

void RosterEvents::rpcOnXmppPresence(const PresenceInfo& presence) {
    auto found = contacts_.find(presence.bare);
    if (found == contacts_.end() || !found->second) {
        return;
    }
    // Held for the whole method: the host calls below could drop the map's entry, and e must stay
    // valid.
    const RosterElementContainer keep = found->second;
    RosterElement& e = *keep;
    const String oldStatus = e.statusText;

    String from = presence.from;
    int show = presence.show;
    String status = presence.status;
    int priority = presence.priority;
    bool voice = presence.voice;
    bool video = presence.video;

    // The resource map is bypassed for a presence from the bare JID, for a contact still known by
    // its bare JID alone, and for the sole known resource speaking again. Say fullJid is a@x: a
    // presence from a@x/one is copied straight in, the next from a@x/one too, and one from a@x/two
    // makes the map, with one seeded from the contact's fields and two stored beside it.
    if (from != presence.bare && e.fullJid != presence.bare && !(from == e.fullJid && e.resources == nullptr)) {
        if (e.resources == nullptr) {
            e.resources = std::make_unique<std::map<String, StatusInfo>>();
        }
        auto& resources = *e.resources;
        const LocalTime stamp = now();
        // Without this seeding the resource seen first would be missing from the sort below and
        // lose to any newcomer. An offline one is left out.
        if (resources.find(e.fullJid) == resources.end() && e.show != 0) {
            // The resource's own caps: the contact's flags may come from another resource or a call.
            resources[e.fullJid] =
                StatusInfo{e.fullJid, e.show, e.statusText, stamp, e.priority, e.fullJidVoice, e.fullJidVideo};
        }
        if (show != 0) {
            resources[from] = StatusInfo{from, show, status, stamp, priority, voice, video};
        } else {
            resources.erase(from);
        }
        const Vector<StatusInfo> list = sortedResources(&e);
        // The best entry replaces what this presence said: with one at priority 0 free for chat
        // (900) and two at priority 5 away (5600), two wins. When the last resource has gone the
        // list is empty, so the leaving presence's own show and status stand and the contact goes
        // offline.
        if (!list.empty()) {
            const StatusInfo& best = list.back();
            from = best.jid;
            show = best.show;
            status = best.statusText;
            priority = best.priority;
            voice = best.voice;
            video = best.video;
        }
        host_.clearChatPeerJid(&e);
    }

    e.fullJid = from;
    e.fullJidVoice = voice;
    e.fullJidVideo = video;
    e.show = show;
    e.statusText = status;
    e.priority = priority;
    e.network = jidNetwork(e.fullJid, names_);
    if (alwaysVoice(e.network)) {
        e.voice = true;
    } else {
        // Only resources online count: a flag kept from one gone would offer a call to one without voice.
        const bool others = e.resources != nullptr && !e.resources->empty();
        // The test of others is needed: with no resources voiceJid falls back on the contact's own
        // voice flag, so an old true would keep itself set.
        e.voice = voice || (others && !voiceJid(&e).isEmpty());
        e.video = video || (others && !videoJid(&e).isEmpty());
        e.cifSupport = presence.cif;
        e.aesSupport = presence.aes;
    }

    if (presence.hasAvatarUpdate) {
        e.photoHash = presence.photoHash;
        if (presence.photoCleared) {
            avatars().removeAvatarHash(e.jid);
        }
    }

    refreshContact(&e);
    requestVCardIfNeeded(&e);
    // The presence's own show is tested, not the merged one: a resource may leave while another
    // keeps the contact online.
    if (presence.show == 0) {
        // A peer who went away typing sends no stop: the indicator would stay for ever.
        host_.chatPeerUnavailable(&e, presence.from);
    }

    // The merged status is compared, so a lesser resource changing its text adds no line while the
    // best one's stays the same.
    if (status != oldStatus && !status.isEmpty()) {
        // The name and the status are the contact's: each an isolate of its own, apart from the other.
        host_.appendChatInfoLine(&e, ChatLines::statusSentence(e.name, status),
                                 e.show == 2 ? kBusyStatusLineColour : kStatusLineColour);
    }
}

void RosterEvents::rpcOnXmppSubscribe(const String& from) {
    const String bare = bareJid(from);
    auto found = contacts_.find(bare);
    if (found == contacts_.end() || !found->second) {
        const int colour = static_cast<int>(services_.randomBelow ? services_.randomBelow(4) : randomBelow(4));
        RosterElementContainer element(new RosterElement(colour));
        element->jid = bare;
        element->fullJid = from;
        element->name = jidDisplayName(bare, connection_.isGoogleTalk(), names_);
        element->network = jidNetwork(element->fullJid, names_);
        element->show = 1;
        // The key may already exist with a null element, which a plain insert would leave in
        // place.
        found = contacts_.insert_or_assign(bare, std::move(element)).first;
    }
    const RosterElementContainer keep = found->second;
    if (!keep->invitation) {
        keep->invitation = true;
        // A request from someone met outside the roster is answered in the list as well.
        keep->notInRoster = false;
        refreshContact(keep.get());
    }
}

void RosterEvents::refreshContact(RosterElement* contact) {
    if (contact == nullptr) {
        return;
    }
    if (!contact->notInRoster) {
        if (ContactListView* list = host_.contactList()) {
            // With nothing selected the row is removed and added at once; a selection sends the
            // change to the list's queue instead.
            if (list->selection() == -1) {
                list->removeContact(contact, false);
                list->addContact(contact, !host_.isDraining());
            } else {
                list->queueChange(contact, ContactListView::kChangeReadd);
            }
        }
    }
    host_.updateChatCaption(contact);
    if (contact->network == kNetworkOccupant) {
        host_.refreshOccupant(contact);
    }
}

bool RosterEvents::carriesNoVCard(const String& jid) const {
    for (const String* domain : {&names_.serviceDomain, &names_.gatewayDomain, &names_.msnTransport,
                                 &names_.icqTransport, &names_.yahooTransport, &names_.aimTransport}) {
        // An unset domain is skipped: every JID ends with an empty suffix, which would stop all
        // vCard requests.
        if (!domain->isEmpty() && jid.endsWith(*domain)) {
            return true;
        }
    }
    return false;
}

void RosterEvents::requestVCardIfNeeded(RosterElement* contact) {
    if (contact == nullptr || carriesNoVCard(contact->jid) || contact->photoHash.isEmpty()) {
        return;
    }
    const String& jid = contact->jid;
    const String& hash = contact->photoHash;
    const bool showAvatars = services_.settings == nullptr || services_.settings->showAvatars;
    // An entry in vcardHashes_ blocks a second request for the JID, so a burst of presences sends
    // one.
    if (avatars().hasAvatarImage(hash) || !showAvatars || vcardHashes_.count(jid) != 0 ||
        avatars().isVCardPhotoFetched(jid, hash)) {
        return;
    }
    vcardHashes_[jid] = hash;
    if (XmppConnectionPort* xmpp = connection_.connection()) {
        xmpp->requestVCard(jid);
    }
}

}  // namespace quorvalen
