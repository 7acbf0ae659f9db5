#pragma once

#include "base/String.h"

namespace quorvalen {

class Image;

/// The text of a show value (0 offline, 1 available, 2 do not disturb, 3 away, 4 free for chat, 5 extended
/// away, 6 invisible) from the language table; with `googleWording` the words of a Google Talk account
/// ("Available", "Busy", "Idle", "Chatty"). Empty for other values. UI thread (the language table).
String presenceShowText(int show, bool googleWording = false);

/// The presence icon of a show value from the image table: available and free for chat 5005, do not
/// disturb 5002, away and extended away 5004, everything else 5003. Borrowed from the table; null when the
/// table has no such picture. UI thread.
Image* presenceShowIcon(int show);

}  // namespace quorvalen
