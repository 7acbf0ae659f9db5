#pragma once

#include "app/RosterElement.h"
#include "data/AvatarContact.h"

namespace quorvalen {

/// A roster element as the avatar store reads it: its JID, the photo hash of its presence and its colour.
/// Thread: UI thread. Ownership: borrows the element for its own (short) lifetime.
class ElementAvatar : public AvatarContact {
public:
    explicit ElementAvatar(const RosterElement& element) : element_(element) {}
    String avatarJid() const override { return element_.jid; }
    String avatarPhotoHash() const override { return element_.photoHash; }
    int avatarColorIndex() const override { return element_.colorIndex; }

private:
    const RosterElement& element_;
};

}  // namespace quorvalen
