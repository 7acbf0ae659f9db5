#pragma once

#include "base/String.h"

#include <functional>

namespace quorvalen {

/// Show values: 0 offline, 1 available, 2 do not disturb, 3 away, 4 free for chat, 5 extended away,
/// 6 invisible (own status only).
///
/// The text of a show value from the language table (`langString`), in the Google wording while `google`
/// is set (a Google account is signed in); empty for values outside 0..6. Pure; any thread.
String presenceShowText(int show, bool google, const std::function<String(int n)>& langString);

/// The picture of a show value: 5005 for 1 and 4, 5002 for 2, 5004 for 3 and 5, else 5003. Pure.
int presenceShowIcon(int show);

}  // namespace quorvalen
