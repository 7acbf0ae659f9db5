/*
 * Builds the rows of the user's status menus and the words of a reconnect countdown from the
 * arguments alone. Both menus pack show and text into one string per status row and close with a
 * separator and the sign-out row. The grouped menu runs one block builder for show 1, then show 2,
 * while the flat one walks a fixed table. No state is kept, so a changed show or text needs a
 * newly built menu.
 */
#include "app/OwnStatus.h"

namespace quorvalen {

namespace {

constexpr int kIconOnline = 5005;
constexpr int kIconBusy = 5002;
constexpr int kIconAway = 5004;
constexpr int kIconOffline = 5003;
constexpr int kTextAvailable = 388;
constexpr int kTextBusy = 389;
constexpr int kTextCustomMessage = 96;
constexpr int kTextSignOut = 157;

// Show 2 with the text "lunch" gives "2@lunch", an empty text "2@". The number holds no "@", so
// the first one is the divider even if the text has more.
StatusMenuEntry entry(int value, int icon, const String& label, int show, const String& text, bool checked) {
    return StatusMenuEntry::make(value, icon, label, String::number(show) + u"@" + text, checked);
}

StatusMenuEntry signOut(const std::function<String(int n)>& lang) {
    return StatusMenuEntry::make(kStatusSignOut, kIconOffline, lang(kTextSignOut), String());
}

/// One show's block of the Google menu: its own entry, the current text of the other show offered under
/// this one, this show's recent texts and the custom message.
void appendGoogleShow(Vector<StatusMenuEntry>& menu, int blockShow, int icon, const String& label, int show,
                      const String& text, const Vector<String>& recent, const std::function<String(int n)>& lang) {
    // A show other than 1 or 2 matches neither block, so no row is checked.
    const int otherShow = blockShow == 1 ? 2 : 1;
    menu.push_back(entry(kStatusSet, icon, label, blockShow, String(), show == blockShow && text.isEmpty()));
    if (show == otherShow && !text.isEmpty()) {
        menu.push_back(entry(kStatusSet, icon, text, blockShow, text, false));
    }
    for (const String& t : recent) {
        // Leaves out the text already offered just above, and one that would look the same as the
        // block's own row.
        if ((show == otherShow && t == text) || t == label) {
            continue;
        }
        menu.push_back(entry(kStatusSet, icon, t, blockShow, t, show == blockShow && t == text));
    }
    menu.push_back(entry(kStatusSetAndEdit, icon, lang(kTextCustomMessage) + u"...", blockShow, String(), false));
}

}  // namespace

String reconnectCountdownText(const String& reconnecting, int secondsLeft) {
    const int remaining = secondsLeft < 0 ? 0 : secondsLeft;
    // Rounds up: 61 to 120 seconds read "2 min.", while 60 still reads "60 sec.".
    const int minutes = remaining > 60 ? (remaining + 59) / 60 : 0;
    if (minutes > 0) {
        return reconnecting + u" - " + String::number(minutes) + u" min.";
    }
    if (remaining > 0) {
        return reconnecting + u" - " + String::number(remaining) + u" sec.";
    }
    return reconnecting + u" now";
}

Vector<StatusMenuEntry> googleStatusMenu(int show, const String& text, const Vector<String>& defaultList,
                                         const Vector<String>& dndList, const std::function<String(int n)>& lang) {
    Vector<StatusMenuEntry> menu;
    appendGoogleShow(menu, 1, kIconOnline, lang(kTextAvailable), show, text, defaultList, lang);
    menu.push_back(StatusMenuEntry::makeSeparator());
    appendGoogleShow(menu, 2, kIconBusy, lang(kTextBusy), show, text, dndList, lang);
    menu.push_back(StatusMenuEntry::makeSeparator());
    menu.push_back(signOut(lang));
    return menu;
}

Vector<StatusMenuEntry> statusMenu(int show, const String& text, const std::function<String(int n)>& lang) {
    struct Choice {
        int label;
        int icon;
        int show;
    };
    static constexpr Choice kChoices[] = {
        {251, kIconOnline, 1}, {252, kIconOnline, 4}, {254, kIconAway, 3},
        {255, kIconAway, 5},   {253, kIconBusy, 2},   {416, 0, 6},
    };
    Vector<StatusMenuEntry> menu;
    for (const Choice& c : kChoices) {
        // The show alone decides the check mark; each row carries the current text along.
        menu.push_back(entry(kStatusSet, c.icon, lang(c.label), c.show, text, show == c.show));
    }
    menu.push_back(StatusMenuEntry::makeSeparator());
    menu.push_back(signOut(lang));
    return menu;
}

}  // namespace quorvalen
