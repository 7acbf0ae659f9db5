/*
 * Builds the text pieces of a presence stanza and maps show codes to their words and back.
 * showToString holds the only word table; the reverse lookup and the element builder both go
 * through it.
 */
#include "PresenceText.h"

#include "base/XmlEscape.h"

namespace quorvalen {

namespace {

// Google's own talk client's capabilities node: peers that speak Google's call signalling look for it
// together with the voice extension.
const char* const kCapsNode = "http://www.google.com/xmpp/client/caps";
const char* const kCapsNamespace = "http://jabber.org/protocol/caps";

}  // namespace

String showToString(int show) {
    switch (show) {
        case 2:
            return String("dnd");
        case 3:
            return String("away");
        case 4:
            return String("chat");
        case 5:
            return String("xa");
        default:
            return String();
    }
}

// Tries codes 2 to 5 against showToString, so a new code needs this range widened too. "xa"
// matches at 5; the empty text matches none of them and gives 1.
int showFromString(const String& word) {
    for (int show = 2; show <= 5; ++show) {
        if (word == showToString(show)) {
            return show;
        }
    }
    return 1;
}

String showElement(int show) {
    String word = showToString(show);
    return word.isEmpty() ? String() : "<show>" + word + "</show>";
}

String capsElement() {
    return String("<c node='") + kCapsNode +
           "' ver='1.0.0.84' ext='voice-v1 ' ext2='cifSupport aesSupport' xmlns='" + kCapsNamespace + "'/>";
}

String avatarUpdateElement(const String& photoHash) {
    return "<x xmlns='vcard-temp:x:update'><photo>" + xmlEscape(photoHash) + "</photo></x>";
}

}  // namespace quorvalen
