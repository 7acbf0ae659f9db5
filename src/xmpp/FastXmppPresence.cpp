// The own presence of FastXmpp: broadcast and directed presence, the Google shared status, the avatar hash
// and the answers to subscription requests.

#include "base/XmlEscape.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/PresenceText.h"
#include "xmpp/XmppNames.h"

namespace quorvalen {

namespace {

// Value of show_ that stands for invisible. onSharedStatus stores the same number from its own
// constant, so the two must stay equal.
constexpr int kInvisible = 6;
constexpr int kRecentStatusCount = 5;

// Newest first, at most five, no repeats. A full list is cut to four before the text is looked for, so
// on a full list even a text already listed pushes the oldest entry out.
void rememberStatus(Vector<String>& list, const String& text) {
    // With five entries this drops one and leaves four, so the pushFront below brings the list
    // back to five and never beyond.
    while (list.count() >= kRecentStatusCount) {
        list.removeAt(list.count() - 1);
    }
    // Runs from the back so that removeAt shifts only entries that were already compared.
    for (int i = list.count() - 1; i >= 0; --i) {
        if (list[static_cast<size_t>(i)] == text) {
            list.removeAt(i);
        }
    }
    list.pushFront(text);
}

// The entries are free text and are escaped; show goes in as it is, so it must be a plain literal
// such as "default" or "dnd".
String statusListElement(const char* show, const Vector<String>& list) {
    String text = String("<status-list show='") + show + "'>";
    for (const String& entry : list) {
        text += "<status>" + xmlEscape(entry) + "</status>";
    }
    return text + "</status-list>";
}

String subscriptionPresence(const String& jid, const char* type) {
    return "<presence to='" + xmlEscape(jid) + "' type='" + type + "'/>";
}

}  // namespace

// The account type is tested first, so a Google Talk account gets the ordinary form whatever its
// domain. The domain comparison folds case on both sides.
FastXmpp::InvisibleForm FastXmpp::invisibleForm() const {
    if (accountType_ == String(accounttype::kGoogleTalk)) {
        return InvisibleForm::Ordinary;
    }
    // Servers other than the service's own refuse type 'invisible' with a bad-request error and keep
    // showing the previous presence, so there the user appears offline instead.
    if (domain_.toLowerCase() == settings_.serviceDomain.toLowerCase()) {
        return InvisibleForm::TypeInvisible;
    }
    return InvisibleForm::Unavailable;
}

// An empty "to" broadcasts; otherwise the presence goes to that one address. The unavailable form
// returns early and carries no status, priority or avatar hash.
bool FastXmpp::sendPresence(const String& statusText, const String& photoHash, int show, int priority,
                            const String& to) {
    bool typeInvisible = false;
    if (show == kInvisible) {
        switch (invisibleForm()) {
            case InvisibleForm::Unavailable:
                return sendRaw(to.isEmpty() ? String("<presence type='unavailable'/>")
                                            : "<presence to='" + xmlEscape(to) + "' type='unavailable'/>");
            case InvisibleForm::Ordinary:
                // Reached for Google Talk when sendPresenceTo or setPhotoHash passes on a stored
                // 6. The presence itself then says available, as invisibility is carried by the
                // shared-status request instead.
                show = 1;
                break;
            case InvisibleForm::TypeInvisible:
                typeInvisible = true;
                break;
        }
    }
    String text("<presence");
    if (!to.isEmpty()) {
        text += " to= '" + xmlEscape(to) + "'";
    }
    if (typeInvisible) {
        text += " type='invisible'";
    }
    text += ">" + capsElement() + showElement(show) + "<status>" + xmlEscape(statusText) +
            "</status><priority>" + String::number(priority) + "</priority>" +
            avatarUpdateElement(photoHash) + "</presence>";
    return sendRaw(text);
}

// Stores the values before sending, because sendPresenceTo, setPhotoHash and roomPresence later
// rebuild the presence from these fields, and setSharedStatus reads priority_ from there.
bool FastXmpp::setPresence(const String& statusText, int show, int priority) {
    String photoHash;
    {
        // The block ends the lock before anything is sent. setSharedStatus takes the same
        // non-recursive mutex, so calling it with the lock held would deadlock.
        std::lock_guard<std::mutex> hold(mutex_);
        statusText_ = statusText;
        show_ = show;
        priority_ = priority;
        photoHash = photoHash_;
    }
    if (accountType_ == String(accounttype::kGoogleTalk)) {
        return setSharedStatus(statusText, show);
    }
    return sendPresence(statusText, photoHash, show, priority, String());
}

// Google Talk gets a bare presence with only the capabilities; its status is fetched separately by
// requestSharedStatus. Other accounts start as available with priority 100, and setPresence
// records that.
bool FastXmpp::sendInitialPresence(const String& statusText) {
    if (accountType_ == String(accounttype::kGoogleTalk)) {
        return sendRaw("<presence>" + capsElement() + "</presence>");
    }
    constexpr int kAvailable = 1;
    constexpr int kInitialPriority = 100;
    return setPresence(statusText, kAvailable, kInitialPriority);
}

bool FastXmpp::sendPresenceTo(const String& jid) {
    String statusText;
    String photoHash;
    int show = 0;
    int priority = 0;
    {
        // One lock covers all four reads, so a setPresence on another thread cannot leave a mix of
        // old text and new show value.
        std::lock_guard<std::mutex> hold(mutex_);
        statusText = statusText_;
        photoHash = photoHash_;
        show = show_;
        priority = priority_;
    }
    return sendPresence(statusText, photoHash, show, priority, jid);
}

// Folds the show values into those the service knows: 4 becomes 1 and 5 becomes 3. For 6 the text
// is cleared, show becomes 1 and the invisible flag is set, so going invisible adds nothing to the
// remembered statuses.
bool FastXmpp::setSharedStatus(const String& statusText, int show) {
    // The shared status knows only default, dnd and away.
    String text = statusText;
    bool invisible = false;
    if (show == 4) {
        show = 1;
    } else if (show == 5) {
        show = 3;
    } else if (show == kInvisible) {
        invisible = true;
        text = String();
        show = 1;
    }
    String photoHash;
    int priority = 0;
    Vector<String> defaultList;
    Vector<String> dndList;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Only texts used with show 1 or 2 are remembered, each in its own list. An away text (3)
        // is sent but enters neither list.
        if (!text.isEmpty() && show == 1) {
            rememberStatus(defaultStatusList_, text);
        } else if (!text.isEmpty() && show == 2) {
            rememberStatus(dndStatusList_, text);
        }
        photoHash = photoHash_;
        priority = priority_;
        defaultList = defaultStatusList_;
        dndList = dndStatusList_;
    }
    sendPresence(text, photoHash, show, priority, String());
    String word = showToString(show);
    // The request carries both complete lists along with the current status, so the copies taken
    // under the lock are sent even if only one changed. An empty word from showToString goes out
    // as "default".
    return sendRaw("<iq type='set' id='" + nextId() +
                   "'><query xmlns='google:shared-status' version='2'><status>" + xmlEscape(text) +
                   "</status><show>" + (word.isEmpty() ? String("default") : word) + "</show>" +
                   statusListElement("default", defaultList) + statusListElement("dnd", dndList) +
                   "<invisible value='" + (invisible ? "true" : "false") + "'/></query></iq>");
}

bool FastXmpp::denySubscription(const String& jid) {
    return sendRaw(subscriptionPresence(jid, "unsubscribed"));
}

bool FastXmpp::allowSubscription(const String& jid) {
    return sendRaw(subscriptionPresence(jid, "subscribed"));
}

// Both stanzas leave in a single sendRaw call, the request for the contact's presence first and
// the approval second.
bool FastXmpp::allowAndRequestSubscription(const String& jid) {
    return sendRaw(subscriptionPresence(jid, "subscribe") + subscriptionPresence(jid, "subscribed"));
}

void FastXmpp::setPhotoHash(const String& hash) {
    String statusText;
    int show = 0;
    int priority = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The comparison and the store share one lock, so two calls with the same new hash cannot
        // both broadcast. An unchanged hash sends nothing.
        if (hash == photoHash_) {
            return;
        }
        photoHash_ = hash;
        statusText = statusText_;
        show = show_;
        priority = priority_;
    }
    sendPresence(statusText, hash, show, priority, String());
}

}  // namespace quorvalen
