#pragma once

#include "base/String.h"

namespace quorvalen {

// The words of the own presence's show codes and the pieces every own presence carries. Any thread.

/// The show code's word on the wire: 2 "dnd", 3 "away", 4 "chat", 5 "xa"; "" for 1 (available), 6
/// (invisible) and unknown codes.
String showToString(int show);
/// The show code of a word: "dnd" 2, "away" 3, "chat" 4, "xa" 5, anything else (the empty text too) 1.
int showFromString(const String& word);

/// "<show>" + the word + "</show>", or nothing for the codes without a word.
String showElement(int show);
/// The capabilities element (legacy XEP-0115 form with the voice extension names) every full presence
/// carries.
String capsElement();
/// The avatar-update element with the hash escaped; present also with an empty hash.
String avatarUpdateElement(const String& photoHash);

}  // namespace quorvalen
