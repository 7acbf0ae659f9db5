#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "base/XmlElement.h"
#include "xmpp/DiscoItem.h"

namespace quorvalen {

/// One page of the discovery browser: the items of a JID and node with what its disco#info said, and the
/// item whose requests were last sent from it with the answers gathered so far. Copied by value.
struct DiscoPage {
    String jid;
    String node;
    String title;
    /// The item whose discovery requests were last sent from this page.
    DiscoItem pending;
    Vector<String> features;
    Vector<DiscoIdentity> identities;
    Vector<DiscoItem> items;
    /// What disco#info said of `pending`, as it arrives.
    Vector<String> pendingFeatures;
    Vector<DiscoIdentity> pendingIdentities;
    /// The root page: the configured servers.
    bool isRoot = false;
};

/// The action rows' keywords (in a row's jid) and captions.
inline constexpr char16_t kRegisterRow[] = u"@register";
inline constexpr char16_t kExecuteRow[] = u"@execute";
inline constexpr char16_t kJoinRow[] = u"@join";
inline constexpr char16_t kSearchRow[] = u"@search";
/// The one row of a search that found nothing; a click on it does nothing.
inline constexpr char16_t kNothingFoundRow[] = u"@nothing-found";
inline constexpr char16_t kNothingFoundText[] = u"Nothing was found";

/// The text a row shows: the name, else the JID.
String discoDisplayText(const DiscoItem& item);

/// True when the features and identities name an ad-hoc command node: the commands feature and an
/// automation/command-node identity.
bool isCommandNode(const Vector<String>& features, const Vector<DiscoIdentity>& identities);

/// The rows of a page in order: "@Register" (registration feature), "@Execute" (a command node), "@Join" (a
/// conference/text identity; no feature needed), "@Search" (search feature), each at most once and with an
/// empty node, then the page's items.
Vector<DiscoItem> discoRows(const DiscoPage& page);

/// The rows of a directory search's results (the query element of the answer): one per result with its JID
/// and a name made of the JID and the first of its other fields that have values. Results of a data form
/// (a "jid" field) and legacy "item" elements (a jid attribute) are both read; results without a JID are
/// skipped.
Vector<DiscoItem> searchResultRows(XmlElement query);

}  // namespace quorvalen
