#pragma once

#include "base/String.h"

namespace quorvalen {

/// What the avatar store reads of a contact: its JID, the photo hash its presence carried and the colour of
/// its built-in picture. The roster's contact element implements it.
///
/// Thread: read on the UI thread, like the contact itself.
class AvatarContact {
public:
    virtual ~AvatarContact() = default;

    /// The contact's JID, as the stored photo hashes are keyed.
    virtual String avatarJid() const = 0;
    /// The photo hash of the contact's current presence; "" when it carried none.
    virtual String avatarPhotoHash() const = 0;
    /// The colour of the contact's built-in picture: 0 blue, 1 red, 2 green, 3 yellow.
    virtual int avatarColorIndex() const = 0;
};

}  // namespace quorvalen
