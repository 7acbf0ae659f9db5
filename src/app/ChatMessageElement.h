#pragma once

#include "base/String.h"

namespace quorvalen {

/// One piece of a message text on its way to HTML: plain or emphasised text, a link, or a smiley. A plain
/// copyable value; a default piece is plain empty text.
struct ChatMessageElement {
    /// The piece of message text; for a smiley, its code.
    String text;
    /// The link's target; empty for a piece that is not a link.
    String link;
    /// The smiley's picture file; empty for other pieces.
    String smileyPath;
    bool bold = false;
    bool italic = false;
};

}  // namespace quorvalen
