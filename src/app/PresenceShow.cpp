/*
 * Maps a show value to its display text and its picture number; both functions accept any int and
 * fall back to a default outside the known values.
 */
#include "app/PresenceShow.h"

namespace quorvalen {

String presenceShowText(int show, bool google, const std::function<String(int n)>& langString) {
    // An empty callback yields empty text instead of the exception that calling an empty
    // std::function throws.
    auto text = [&langString](int n) { return langString ? langString(n) : String(); };
    switch (show) {
    case 0: return text(510);
    case 1: return text(google ? 388 : 251);
    case 2: return text(google ? 389 : 253);
    case 3: return google ? String(u"Idle") : text(254);
    case 4: return google ? String(u"Chatty") : text(252);
    case 5: return google ? String(u"Idle") : text(255);
    case 6: return text(416);
    default: return String();
    }
}

int presenceShowIcon(int show) {
    switch (show) {
    case 1:
    case 4: return 5005;
    case 2: return 5002;
    case 3:
    case 5: return 5004;
    default: return 5003;
    }
}

}  // namespace quorvalen
