/*
 * Maps show values to language-table texts and image-table icons through two independent switches,
 * with no state of its own.
 */
#include "ui/views/PresenceTexts.h"

#include "data/ImageTable.h"
#include "data/LanguageTable.h"

namespace quorvalen {

String presenceShowText(int show, bool googleWording) {
    switch (show) {
    case 0: return getLangString(510);
    case 1: return getLangString(googleWording ? 388 : 251);
    case 2: return getLangString(googleWording ? 389 : 253);
    case 3:
    case 5:
        if (googleWording) {
            return String(u"Idle");
        }
        return getLangString(show == 3 ? 254 : 255);
    case 4: return googleWording ? String(u"Chatty") : getLangString(252);
    case 6: return getLangString(416);
    default: return String();
    }
}

Image* presenceShowIcon(int show) {
    switch (show) {
    case 1:
    case 4: return getImage(5005);
    case 2: return getImage(5002);
    case 3:
    case 5: return getImage(5004);
    // Also takes 0, 6 and unknown values: 9 gets picture 5003 here but an empty text from
    // `presenceShowText`.
    default: return getImage(5003);
    }
}

}  // namespace quorvalen
