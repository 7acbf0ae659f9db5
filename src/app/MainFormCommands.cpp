// Commands: the option-and-menu dispatcher, the contact-command dispatcher, the button rows and their
// menus, the search box, and what start-up and later starts of the program ask of the controller.
#include "app/MainForm.h"

#include "app/ButtonRows.h"
#include "app/ContactListView.h"
#include "app/LoginPanelView.h"
#include "app/LoginRules.h"
#include "app/MainMenus.h"
#include "app/MainWindowView.h"
#include "app/SearchPanelView.h"
#include "app/XmppConnectionPort.h"
#include "base/BidiIsolation.h"
#include "base/JidText.h"
#include "base/LocalTime.h"
#include "base/ProgramInfo.h"
#include "base/UrlEncode.h"
#include "data/Settings.h"
#include "ui/toolkit/PopupMenu.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/JidClassification.h"
#include "xmpp/XmppConnectionSettings.h"

namespace quorvalen {

namespace {

// Turns command numbers from menus, buttons, toasts and contacts into calls on the other concerns.
// A menu choice is shifted by kFirstMenuCommand in onMainButton and goes to runCommand; contact
// commands enter at onContactCommand, which hands numbers it does not know to runOccupantCommand.
// Many actions go through commandHooks_, where an empty hook makes the action do nothing. Requests
// to the server are skipped while connection() gives null, though local changes such as a new name
// still happen. The search box has its own path, from its text through a hook to the list filter.
constexpr int kActivityInvitationAnswered = 0x1FFFFFFF;

/// Runs a hook when a concern has filled it.
template <class Hook, class... Args>
void run(const Hook& hook, Args&&... args) {
    if (hook) {
        hook(std::forward<Args>(args)...);
    }
}

}  // namespace

// The option-and-menu dispatcher.

void MainForm::runCommand(int index) {
    Settings& settings = *services_.settings;
    // A View option: inverted, saved, and the lists follow.
    const auto toggle = [&](bool Settings::*option) {
        settings.*option = !(settings.*option);
        // A saver given by the services takes precedence over the form's own. The option is
        // inverted before either runs, so the new value is the one saved.
        if (services_.saveSettings) {
            services_.saveSettings();
        } else {
            saveSettings();
        }
        run(commandHooks_.applyListOptions);
    };
    switch (index) {
    case 0: run(commandHooks_.showAbout); break;
    case kCommandExit:
        // Signs off as log-off does: the calls' peers hear the hang-up before the stream closes.
        connection_->exitSession();
        if (toasts_ != nullptr) {
            toasts_->removeAll();
        }
        if (view_ != nullptr) {
            // The icon is taken down while the window still exists. Without a view both steps are
            // skipped, but the sign-off above has been done all the same.
            view_->removeTrayIcon();
            view_->destroyWindow();
        }
        break;
    case 4: toggle(&Settings::sortStatus); break;
    case 5: toggle(&Settings::showOffline); break;
    case 6:
        toggle(&Settings::showAvatars);
        // The toggle has already inverted the option, so this passes the new value: if pictures
        // were shown before, false arrives here.
        run(commandHooks_.setOccupantPictures, settings.showAvatars);
        break;
    case 8: toggle(&Settings::showOnePage); break;
    case 14: openServicePage(personalPageUrl, String(kPersonalPageTitle)); break;
    case 24: run(commandHooks_.showConnectionSettings); break;
    case 25: run(commandHooks_.openDiscoveryRoot); break;
    case 26: run(commandHooks_.openDiscoveryCredits); break;
    case 28: forms_->startPasswordChange(); break;
    default: break;
    }
}

// The check is on personalPageUrl and not on the url passed in, because a caller may have appended
// to it: with no personal page, the credits button would pass "&act=payment", which is not empty.
void MainForm::openServicePage(const String& url, const String& title) {
    // The personal page belongs to the own service: other accounts have none to open.
    if (personalPageUrl.isEmpty() || !isOwnServiceAccount(services_.settings->account)) {
        return;
    }
    run(commandHooks_.showWebPage, url, title);
    requestPersonalPage();
}

// The contact-command dispatcher.

void MainForm::onNotificationCommand(const RosterElementContainer& contact, int command) {
    // Toasts share the dispatcher with the other sources of contact commands; a container holding
    // no contact is turned away by the null check there.
    onContactCommand(contact.get(), command);
}

void MainForm::onContactCommand(RosterElement* contact, int command) {
    if (contact == nullptr) {
        return;
    }
    // Dialogs below run nested loops in which the row or toast that sent the command may go: the command
    // keeps its own reference to the contact it was given.
    contact->addRef();
    const RosterElementContainer keep(contact);
    XmppConnectionPort* xmpp = connection();
    const auto openChat = [&] { run(commandHooks_.showChatView, contact, true); };
    const auto refresh = [&] { run(commandHooks_.refreshContact, contact); };
    switch (command) {
    case 55002:
        openChat();
        run(commandHooks_.startVoiceCall, contact);
        break;
    case 55006:
        run(commandHooks_.setSearchText, String());
        openChat();
        break;
    case 55007:
        openChat();
        run(commandHooks_.startVideoCall, contact);
        break;
    case 55008:
    case 55009:
        if (xmpp != nullptr) {
            if (command == 55008) {
                xmpp->allowAndRequestSubscription(contact->jid);
            } else {
                xmpp->denySubscription(contact->jid);
            }
        }
        // The invitation is settled locally even without a connection; only the answer to the
        // server is skipped then. Accepting also sets the activity value, while denying leaves the
        // activity as it was.
        run(commandHooks_.clearListSelection);
        contact->invitation = false;
        if (command == 55008) {
            contact->activity = kActivityInvitationAnswered;
        }
        refresh();
        break;
    case 55015: renameContact(contact); break;
    case 55016: removeContact(contact); break;
    case 55018:
    case 55020: run(commandHooks_.endCall, contact); break;
    case 55019:
        if (toasts_ != nullptr) {
            toasts_->removeForContact(contact);
        }
        openChat();
        run(commandHooks_.acceptCall, contact);
        break;
    case 55021: run(commandHooks_.toggleMute, contact); break;
    case 55022: run(commandHooks_.makeCallActive, contact); break;
    case 55131: openFeedbackPage(contact); break;
    case 55305:
    case 55307:
        // The topic and nick commands run only for a room the hook confirms as joined. A missing
        // hook counts as not joined.
        if (commandHooks_.isJoinedRoom && commandHooks_.isJoinedRoom(contact->jid)) {
            run(command == 55305 ? commandHooks_.editRoomTopic : commandHooks_.changeRoomNick, contact);
        }
        break;
    case 55308:
    case 55309:
    case 55310:
    case 55311: {
        // Owner, admin, member and outcast lists.
        const int list = 55312 - command;
        // The expected list is noted before the request goes out, so the note is already in place
        // however soon the answer comes.
        run(commandHooks_.notePendingMucList, contact->jid, list);
        if (xmpp != nullptr) {
            xmpp->requestRoomAffiliationList(contact->jid, list);
        }
        break;
    }
    default: runOccupantCommand(contact, command); break;
    }
}

void MainForm::runOccupantCommand(RosterElement* occupant, int command) {
    XmppConnectionPort* xmpp = connection();
    if (xmpp == nullptr) {
        return;
    }
    // An occupant's JID is its full room JID. An affiliation belongs to the user's bare JID: servers refuse
    // the full real JID the room's presence gives, and the ban or the new rank would silently not happen.
    const String user = bareJid(occupant->realJid);
    // Role changes name the occupant by room JID alone, while affiliation changes pass the user's
    // bare JID as well. The numbers do not follow the order of the commands (55313 passes 1, 55314
    // passes 4, 55317 passes 0), so they cannot be computed by subtraction as the list numbers
    // are.
    switch (command) {
    case 55312: xmpp->setRoomRole(occupant->jid, 0, String()); break;
    case 55313: xmpp->setRoomAffiliation(occupant->jid, user, 1, String()); break;
    case 55314: xmpp->setRoomAffiliation(occupant->jid, user, 4, String()); break;
    case 55315: xmpp->setRoomAffiliation(occupant->jid, user, 3, String()); break;
    case 55316: xmpp->setRoomAffiliation(occupant->jid, user, 2, String()); break;
    case 55317: xmpp->setRoomAffiliation(occupant->jid, user, 0, String()); break;
    case 55318: xmpp->setRoomRole(occupant->jid, 3, String()); break;
    case 55319: xmpp->setRoomRole(occupant->jid, 2, String()); break;
    case 55320: xmpp->setRoomRole(occupant->jid, 1, String()); break;
    default: break;
    }
}

// The name is sent to the server as typed, even when empty. Locally an empty name is replaced by
// one derived from the JID, so the row still has something to show. The local change is made with
// or without a connection.
void MainForm::renameContact(RosterElement* contact) {
    const String name = commandHooks_.renameText ? commandHooks_.renameText() : String();
    if (XmppConnectionPort* xmpp = connection()) {
        xmpp->updateContact(contact->jid, name, contact->group);
    }
    if (name.isEmpty()) {
        XmppConnectionSettings names;
        names.googleMailDomain = services_.endpoints.googleMailDomain;
        names.serviceDomain = services_.endpoints.serviceDomain;
        contact->name = jidDisplayName(contact->jid, connection_->isGoogleTalk(), names);
    } else {
        contact->name = name;
    }
    run(commandHooks_.refreshContact, contact);
}

void MainForm::removeContact(RosterElement* contact) {
    // The name is a peer's: one line, an isolate of its own within the program's words about it.
    String text = isolatedName(contact->name);
    if (contact->name != contact->jid) {
        text = text + u" <" + contact->jid + u">";
    }
    const int result = commandHooks_.showRemoveFriend ? commandHooks_.showRemoveFriend(text) : 0;
    // Answers 1 and 2 both remove the contact. Any other answer, and the 0 that stands in for a
    // missing dialog, leaves it untouched.
    if (result != 1 && result != 2) {
        return;
    }
    run(commandHooks_.clearListSelection);
    run(commandHooks_.removeFromList, contact);
    if (XmppConnectionPort* xmpp = connection()) {
        // The JID is read after the contact has left the list. The reference that onContactCommand
        // holds for the length of the command keeps the object alive until here.
        xmpp->removeContact(contact->jid);
    }
}

void MainForm::openFeedbackPage(RosterElement* contact) {
    if (personalPageUrl.isEmpty() || !isOwnServiceAccount(services_.settings->account)) {
        return;
    }
    String node = jidNode(contact->jid);
    if (node == String(u"service")) {
        node = String();
    }
    // The parameters are joined on with "&", so personalPageUrl must already carry a query part.
    // The credits button relies on the same.
    const String url = personalPageUrl + u"&act=feedback&platform=win32&version=" + programVersion() + u"&dst=" +
                       urlEncode(node);
    run(commandHooks_.showWebPage, url, String(u"Quorvalen feedback"));
    raiseWebViewSoon();
}

// The button rows, the top strip and their menus.

void MainForm::refreshButtonRows() {
    ButtonRowsView* rows = view_ != nullptr ? view_->buttonRows() : nullptr;
    // Without the rows nothing is lost: the page address and the balance stay in their members,
    // and the next refresh reads them from there.
    if (rows == nullptr) {
        return;
    }
    rows->setLowerButtons(lowerButtonRow());
    rows->setUpperButtons(upperButtonRow(personalPageUrl, balanceText));
}

void MainForm::onTopPanelButton(ButtonsPanel* panel, const Button& button) {
    ButtonRowsView* rows = view_ != nullptr ? view_->buttonRows() : nullptr;
    // Menus are placed in screen coordinates, hence the conversion. Without the rows the rectangle
    // passes unconverted, but the two commands that use it need the rows too and do nothing.
    onMainButton(button.commandId, rows != nullptr ? rows->screenRectOf(panel, button.rect) : button.rect);
}

void MainForm::onMainButton(int command, const Rect& buttonOnScreen) {
    ButtonRowsView* rows = view_ != nullptr ? view_->buttonRows() : nullptr;
    const auto runChosen = [this](int value) {
        // A value outside the menu range is dropped. One inside is shifted to runCommand's
        // numbering: kFirstMenuCommand + 4 becomes 4, which toggles sorting by status.
        if (value >= kFirstMenuCommand && value <= kLastMenuCommand) {
            runCommand(value - kFirstMenuCommand);
        }
    };
    switch (command) {
    case kCommandMainMenu:
        if (rows != nullptr) {
            const bool listVisible = commandHooks_.contactListVisible && commandHooks_.contactListVisible();
            const bool ready = connectionState() == ConnectionControl::kReady;
            // This menu is aligned to the button's right edge and starts 4 below it; the View menu
            // is aligned to the left edge and starts directly at the bottom.
            runChosen(rows->showMenu(mainMenuItems(listVisible, !personalPageUrl.isEmpty(), ready),
                                     buttonOnScreen.right, buttonOnScreen.bottom + 4, false, MenuAlignRight));
        }
        break;
    case kCommandAdd: addContacts(String()); break;
    case kCommandView:
        if (rows != nullptr) {
            runChosen(rows->showMenu(viewMenuItems(*services_.settings, services_.langString), buttonOnScreen.left,
                                     buttonOnScreen.bottom, true, MenuAlignLeft));
        }
        break;
    case kCommandDialPad: run(commandHooks_.showDialPad); break;
    case kCommandBuyCredits:
        openServicePage(personalPageUrl + u"&act=payment", String(kPersonalPageTitle));
        break;
    case kCommandChatRooms: run(commandHooks_.joinRoomDialog); break;
    case kCommandHiddenSpot: toggleDebugBox(); break;
    default: break;
    }
}

// The search box.

void MainForm::attachSearchPanel(ContactListView& list) {
    // The hook is set before the panel is looked for, so renaming works in a window without a
    // search panel. This hook refers to the list and those below to the panel, so
    // detachSearchPanel has to run before either is destroyed.
    commandHooks_.renameText = [&list] { return list.renameText(); };
    SearchPanelView* panel = view_->searchPanelView();
    if (panel == nullptr) {
        return;
    }
    panel->setListener(this);
    commandHooks_.searchText = [panel] { return panel->text(); };
    commandHooks_.setSearchText = [panel](const String& text) { panel->setText(text); };
}

void MainForm::detachSearchPanel() {
    commandHooks_.renameText = nullptr;
    if (SearchPanelView* panel = view_ != nullptr ? view_->searchPanelView() : nullptr) {
        panel->setListener(nullptr);
        commandHooks_.searchText = nullptr;
        commandHooks_.setSearchText = nullptr;
    }
}

void MainForm::onSearchTextChanged() { startSearchFilterTimer(); }

void MainForm::onSearchCleared() {
    // The filter is applied at once here, so a run still waiting on the timer is cancelled;
    // otherwise the same filter would be applied a second time.
    timer122_.stop();
    applySearchFilter();
}

void MainForm::onSearchEnter() {
    timer122_.stop();
    applySearchFilter();
    const String text = commandHooks_.searchText ? commandHooks_.searchText() : String();
    // The text moves into the add-friends dialog; without that dialog it stays where it was typed.
    if (!text.isEmpty() && commandHooks_.showAddFriends) {
        // The box is emptied only after its text was read into a local, which is what the dialog
        // receives.
        run(commandHooks_.setSearchText, String());
        addContacts(text);
    }
}

void MainForm::applySearchFilter() {
    const String text = commandHooks_.searchText ? commandHooks_.searchText() : String();
    // The text is normalised before it reaches the list: " Ann " arrives as "ann". Whatever
    // compares names with the filter must therefore use lower case as well. A missing text hook
    // gives an empty filter.
    run(commandHooks_.setListFilter, text.trim().toLowerCase());
}

void MainForm::toggleDebugBox() {
    LoginPanelView* panel = view_ != nullptr ? view_->loginPanel() : nullptr;
    // The box can be switched only while the login panel is shown; at other times the press on the
    // hidden spot has no effect.
    if (panel != nullptr && panel->isPanelShown()) {
        panel->setDebugBoxShown(!panel->isDebugBoxShown());
    }
}

void MainForm::addContacts(const String& text) {
    Vector<String> addresses;
    // The dialog fills the addresses through the reference, and they count only when it returns 1.
    // With another answer, or without the dialog, nothing is sent and no closing message appears.
    if (!commandHooks_.showAddFriends || commandHooks_.showAddFriends(text, addresses) != 1) {
        return;
    }
    if (XmppConnectionPort* xmpp = connection()) {
        for (const String& address : addresses) {
            xmpp->addContact(address);
        }
    }
    run(commandHooks_.showAddFriendsDone, addresses);
}

// Start-up and later starts of the program.

void MainForm::showMainWindow() {
    if (view_ != nullptr) {
        view_->showWindow();
    }
}

void MainForm::bringToFront() { showMainWindow(); }

// Taking the menu's own Exit path means that a request from outside also signs off, clears the
// toasts and takes down the window in the same order.
void MainForm::runExitCommand() { runCommand(kCommandExit); }

}  // namespace quorvalen
