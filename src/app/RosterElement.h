#pragma once

#include "base/LocalTime.h"
#include "base/RefCounter.h"
#include "base/String.h"
#include "base/Vector.h"

#include <map>
#include <memory>

namespace quorvalen {

/// The presence of one online resource of a contact. A plain value, copied freely.
struct StatusInfo {
    String jid;    ///< full JID of the resource (its key in `RosterElement::resources`)
    int show = 0;  ///< 0 offline, 1 available, 2 do not disturb, 3 away, 4 free for chat, 5 extended away
    String statusText;
    LocalTime seenAt = 0;  ///< when the entry was last stored
    int priority = 0;
    bool voice = false;  ///< the resource advertised "voice-v1"
    bool video = false;  ///< the resource can take a video call
    int order = 0;       ///< position in the map while a list is sorted; 0 otherwise
};

/// The resource order: priority x 1000 plus a bonus by show (chat 900, available 800, dnd 700, away 600,
/// xa 500, else 0), then the time it was stored, then `order`. The best resource is the greatest.
bool operator<(const StatusInfo& a, const StatusInfo& b);

/// Every party the user can talk to: a roster contact, a sender outside the roster, a room, an occupant, a
/// dialled number. Created with reference count 1, which the first `RosterElementContainer` adopts.
///
/// Thread: the UI thread, except that the roster parser on the connection's thread makes fresh elements and
/// hands them over before anyone else sees them. Ownership: shared through `RosterElementContainer`; the
/// element owns its `resources` map.
class RosterElement : public RefCounter {
public:
    /// `colorIndex` is the built-in avatar's colour, 0..3; the creator draws it from the random source.
    explicit RosterElement(int colorIndex = 0) : colorIndex(colorIndex & 3) {}
    ~RosterElement() override = default;

    String jid;  ///< bare, lower-cased; the key of the contact map (room JID / nickname for occupants)
    int subscription = 0;  ///< 0 none, 1 from, 2 to, 3 both, 4 remove
    String name;
    String group;
    int network = -1;  ///< `jidNetwork`'s code, 1 a room, 11 an occupant
    String fullJid;    ///< the best resource's full JID while one is known, else the JID it was made with
    int show = 0;
    String statusText;
    bool voice = false;
    bool video = false;
    /// What the resource in `fullJid` advertised of itself: its entry's flags once a second resource makes
    /// the `resources` map (the contact's own flags sum up every resource and the call code's choices).
    bool fullJidVoice = false;
    bool fullJidVideo = false;
    int affiliation = 0;
    int role = 0;
    String realJid;
    bool invitation = false;
    /// Per-resource presence keyed by full JID; null until a second resource was seen.
    std::unique_ptr<std::map<String, StatusInfo>> resources;
    String photoHash;
    int priority = 0;
    int colorIndex = 0;
    int activity = 0;
    bool chatOpen = false;
    bool unread = false;
    bool cifSupport = false;
    bool aesSupport = false;
    bool notInRoster = false;
    int nickColor = 0;  ///< 0xRRGGBB
};

/// A counted reference to an element; maps keyed by it order by the element's address.
using RosterElementContainer = CountedRef<RosterElement>;

/// The element's resources from worst to best (the last is the best); empty for a null contact or one
/// without resources.
Vector<StatusInfo> sortedResources(const RosterElement* contact);

/// The full JID a voice call goes to: the best resource that advertised voice; at a gateway user none of whose
/// resources did, the best resource; without resources the element's `fullJid` when its `voice` flag is set;
/// else empty.
String voiceJid(const RosterElement* contact);
/// The same for a video call.
String videoJid(const RosterElement* contact);

}  // namespace quorvalen
