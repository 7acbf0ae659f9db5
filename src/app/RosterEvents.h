#pragma once

#include "app/Contacts.h"
#include "app/RosterParsing.h"
#include "app/ServiceEndpoints.h"
#include "base/LocalTime.h"
#include "base/String.h"
#include "xmpp/XmppConnectionSettings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace quorvalen {

class AvatarStore;
class ConnectionControl;
class RosterHost;
class XmlElement;
struct Settings;

/// What the roster concern is given (borrowed; each must outlive it).
struct RosterServices {
    Settings* settings = nullptr;
    ServiceEndpoints endpoints;
    /// The avatar store; null uses the program's.
    AvatarStore* avatars = nullptr;
    /// When a resource's presence was stored; empty uses `currentLocalTime`.
    std::function<LocalTime()> now;
    /// Uniform in [0, bound) for the built-in avatar's colour; empty uses the kernel's generator. Called on
    /// the connection's thread too.
    std::function<std::uint32_t(std::uint32_t bound)> randomBelow;
};

/// The roster concern: turns the roster, presence and subscription-request events of the connection into
/// the contacts' state and into refreshed rows, chat captions and occupant lists.
///
/// Thread: the `onXmpp*` slots run on the connection's thread; they read the stanza into fresh values and
/// post them through connection control, so events of a connection that was replaced meanwhile are dropped.
/// Everything else runs on the UI thread. Ownership: borrows its services, host, contacts, the map of vCard
/// requests in flight (JID to hash) and connection control.
class RosterEvents {
public:
    /// Colours of the information line a status change writes into the contact's chat.
    static constexpr std::uint32_t kStatusLineColour = 0x777777;
    static constexpr std::uint32_t kBusyStatusLineColour = 0xC00000;

    RosterEvents(const RosterServices& services, RosterHost& host, ContactMap& contacts,
                 std::map<String, String>& vcardHashes, ConnectionControl& connection, bool& rosterArrivedFlag);
    RosterEvents(const RosterEvents&) = delete;
    RosterEvents& operator=(const RosterEvents&) = delete;

    // Connection thread.
    void onXmppRoster(const XmlElement& iq);
    void onXmppPresence(const XmlElement& presence);
    void onXmppSubscribe(const String& from);

    // UI thread: the handlers.
    /// Merges a roster result or push into the contacts (a push from anyone but the account is ignored)
    /// and posts a refresh of each merged contact; a removal also takes the contact's row away.
    void rpcOnXmppRoster(ParsedRoster& roster);
    void rpcOnRosterUpdateContact(const RosterElementContainer& contact);
    void rpcOnXmppPresence(const PresenceInfo& presence);
    void rpcOnXmppSubscribe(const String& from);

    /// Shows the contact anew in the contact list, its chat window and its room; null does nothing.
    void refreshContact(RosterElement* contact);
    /// Asks for the contact's vCard when its photo hash names a picture that is neither here nor asked
    /// for; null does nothing.
    void requestVCardIfNeeded(RosterElement* contact);

    /// The names JIDs are classified by.
    const XmppConnectionSettings& names() const { return names_; }

private:
    AvatarStore& avatars() const;
    LocalTime now() const;
    bool carriesNoVCard(const String& jid) const;

    RosterServices services_;
    RosterHost& host_;
    ContactMap& contacts_;
    std::map<String, String>& vcardHashes_;
    ConnectionControl& connection_;
    bool& rosterArrivedFlag_;
    XmppConnectionSettings names_;
};

}  // namespace quorvalen
