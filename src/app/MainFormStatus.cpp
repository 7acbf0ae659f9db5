// Own status: what the status panel shows, the status menu's commands and the message edited in place.
#include "app/MainForm.h"

#include "app/OwnStatus.h"
#include "app/PresenceShow.h"
#include "app/XmppConnectionPort.h"
#include "base/DecimalText.h"
#include "data/AvatarStore.h"
#include "data/Settings.h"

namespace quorvalen {

namespace {

// Works out what the status panel shows and turns the panel's commands and edits into presences. A
// ready session is described from the connection, any other state from the settings and the stage
// of signing in. The panel gets a complete new state each time, so code that changes the presence
// must call `updateStatusPanel` afterwards. These constants are numbers in the language table,
// except the last, which is an icon.
constexpr int kTextInvisible = 416;
constexpr int kTextSignIn = 109;
constexpr int kTextOffline = 510;
constexpr int kTextConnecting = 196;
constexpr int kTextReconnecting = 551;
constexpr int kTextAuthorizing = 430;
constexpr int kTextLoadingContacts = 213;
constexpr int kTextAvailable = 388;
constexpr int kTextBusy = 389;
constexpr int kIconOffline = 5003;

/// "show@text" of a status menu entry; false without "@".
bool splitStatusData(const String& data, int& show, String& text) {
    // The text may hold further "@" signs, since the first one splits: "2@mail me @ home" gives
    // show 2 and "mail me @ home". On failure both outputs keep their values.
    const int at = data.indexOf(u"@");
    if (at < 0) {
        return false;
    }
    show = leadingInt(data.substring(0, at));
    text = data.substring(at + 1);
    return true;
}

}  // namespace

// Without a language service each text is empty, so callers need no test of their own.
String MainForm::lang(int n) const { return services_.langString ? services_.langString(n) : String(); }

StatusPanelState MainForm::statusPanelState() const {
    StatusPanelState state;
    const ConnectionControl& control = *connection_;
    XmppConnectionPort* xmpp = connection();
    // Both tests are needed: a ready state without a connection object falls through to the part
    // below, which does not touch the connection.
    if (control.connectionState() == ConnectionControl::kReady && xmpp != nullptr) {
        state.name = ownFullName_.isEmpty() ? xmpp->getBareJid() : ownFullName_;
        const int show = xmpp->getShow();
        // Only shows 0 to 6 are looked up; a show of 7, for example, gets icon 0.
        state.icon = show >= 0 && show <= 6 ? presenceShowIcon(show) : 0;
        const String text = xmpp->getStatusText();
        const bool google = control.isGoogleTalk();
        state.statusText = text.isEmpty() ? presenceShowText(show, google, services_.langString) : text;
        // Invisible wins over the user's own message: show 6 with "back soon" still displays the
        // invisible text.
        if (show == 6) {
            state.statusText = lang(kTextInvisible);
        }
        const String hash = xmpp->getPhotoHash();
        // The default picture covers both an empty hash and a hash for which no image is found.
        state.picture = hash.isEmpty() ? nullptr : getAvatarImage(hash);
        if (state.picture == nullptr) {
            state.picture = getDefaultAvatarImage();
        }
        const auto langFn = [this](int n) { return lang(n); };
        // The menus get the raw message, not `statusText`, which may already hold the standard
        // wording for an empty one.
        state.menu = google ? googleStatusMenu(show, text, xmpp->getDefaultStatusList(), xmpp->getDndStatusList(),
                                               langFn)
                            : statusMenu(show, text, langFn);
        state.menuEnabled = true;
        state.editable = true;
        return state;
    }

    const Settings& settings = *services_.settings;
    state.name = settings.username;
    // A requested registration shows its domain until a form payload is held; after that the
    // username is shown again.
    if (control.registrationRequested && control.registrationFormPayload.isEmpty()) {
        state.name = settings.registrationDomain;
    }
    state.icon = presenceShowIcon(0);
    state.separator = !control.rosterLoaded;
    state.menuEnabled = true;
    // The default for each state below except offline, which clears it. The entry's value leads
    // `onStatusCommand` to `logOff`, which needs no data.
    state.menu.push_back(StatusMenuEntry::make(kStatusSignOut, kIconOffline, String(u"Stop connecting"), String()));
    switch (control.connectionState()) {
    case ConnectionControl::kOffline:
        state.name = lang(kTextSignIn);
        state.statusText = lang(kTextOffline);
        state.separator = true;
        state.menuEnabled = false;
        state.menu.clear();
        break;
    case ConnectionControl::kConnecting:
        // The wait before a reconnect also counts as connecting; only the countdown tells the two
        // apart.
        state.statusText = control.reconnectCountingDown()
                               ? reconnectCountdownText(lang(kTextReconnecting), control.reconnectSecondsLeft())
                               : lang(kTextConnecting);
        break;
    case ConnectionControl::kSocketOpen:
        state.statusText = lang(kTextAuthorizing);
        break;
    case ConnectionControl::kAuthenticated:
        state.statusText = lang(kTextLoadingContacts);
        break;
    // The ready state without a connection object ends here, with no status text set.
    default:
        break;
    }
    return state;
}

void MainForm::updateStatusPanel() {
    StatusPanelView* panel = view_ != nullptr ? view_->statusPanel() : nullptr;
    if (panel != nullptr) {
        panel->setState(statusPanelState());
    }
}

void MainForm::onStatusCommand(int value, const String& data) {
    XmppConnectionPort* xmpp = connection();
    int show = 0;
    String text;
    switch (value) {
    case kStatusSet:
        if (!splitStatusData(data, show, text) || xmpp == nullptr) {
            return;
        }
        // The match is against the current language's texts and overrides the show in the data: an
        // entry reading as text 389 is sent as show 2 with an empty message. Any other text goes
        // out as the message with the entry's own show.
        if (connection_->isGoogleTalk()) {
            // The Google menu names its plain shows; they carry no message of their own.
            if (text == lang(kTextAvailable)) {
                show = 1;
                text = String();
            } else if (text == lang(kTextBusy)) {
                show = 2;
                text = String();
            } else if (text == lang(kTextInvisible)) {
                show = 6;
                text = String();
            }
        }
        xmpp->setPresence(text, show, xmpp->getPriority());
        updateStatusPanel();
        break;
    case kStatusSetAndEdit:
        if (!splitStatusData(data, show, text) || xmpp == nullptr) {
            return;
        }
        // The entry's text is dropped and the old message cleared, so editing starts with none.
        // The finished text arrives in `onStatusMessageEdited`, which keeps the show set here.
        xmpp->setPresence(String(), show, xmpp->getPriority());
        updateStatusPanel();
        if (StatusPanelView* panel = view_ != nullptr ? view_->statusPanel() : nullptr) {
            panel->editStatusMessage();
        }
        break;
    case kStatusSignOut:
        connection_->logOff();
        break;
    default:
        break;
    }
}

void MainForm::onStatusMessageEdited(const String& text) {
    XmppConnectionPort* xmpp = connection();
    if (xmpp == nullptr) {
        return;
    }
    // A presence carries message, show and priority together, so the two that did not change are
    // read back and sent again.
    xmpp->setPresence(text, xmpp->getShow(), xmpp->getPriority());
    updateStatusPanel();
}

}  // namespace quorvalen
