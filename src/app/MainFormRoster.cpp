// Roster, presence and subscription requests: the slots, the roster concern's host and the contact list.
#include "app/MainForm.h"

#include "app/CallQueue.h"
#include "app/ChatWindowView.h"
#include "app/ContactListView.h"
#include "app/RosterEvents.h"
#include "app/XmppConnectionPort.h"
#include "data/Settings.h"

namespace quorvalen {

// Links the roster concern with the contact list, the chat windows and the rooms. Roster stanzas
// go to the concern, which calls back through the host methods to change a contact's chat window
// or occupant row. Commands reach the list through hooks, and changed rows are refilled after a
// queue pass. Connection control must exist before the concern is made, and the main window before
// the list is attached.
void MainForm::makeRosterConcern() {
    RosterServices roster;
    roster.settings = services_.settings;
    roster.endpoints = services_.endpoints;
    roster.randomBelow = services_.randomBelow;
    // The concern is handed connection control itself, so the destructor drops `roster_` before
    // `connection_`.
    roster_ = std::make_unique<RosterEvents>(roster, static_cast<RosterHost&>(*this), contacts_, vcardHashes_,
                                             *connection_, rosterArrivedFlag_);
    commandHooks_.refreshContact = [this](RosterElement* contact) { refreshContact(contact); };
}

void MainForm::attachContactList() {
    ContactListView* list = contactListView();
    if (list == nullptr) {
        return;
    }
    list->setListener(this);
    // Reads the settings at each call, so running the hook after an option changed applies the new
    // value. Like the hooks below, it holds the list's raw pointer and may run only while the
    // window exists.
    const auto applyOptions = [this, list] {
        const Settings& settings = *services_.settings;
        list->setOptions(settings.showOffline, settings.sortStatus, settings.showAvatars, settings.showOnePage);
    };
    // Gives the list the saved options at once; later changes come through the hook.
    applyOptions();
    commandHooks_.applyListOptions = applyOptions;
    commandHooks_.clearListSelection = [list] { list->clearSelection(); };
    commandHooks_.removeFromList = [list](RosterElement* contact) { list->removeContact(contact, true); };
    commandHooks_.contactListVisible = [list] { return list->isListShown(); };
    commandHooks_.setListFilter = [list](const String& text) { list->setFilter(text); };
    attachSearchPanel(*list);
    // Rows added while the queue drains wait for this: one refill per pass, however many events it ran.
    services_.queue->setAfterPass([this] { refillAfterPass(); });
}

// Clears the hooks that hold the list's raw pointer. The destructor calls this well before it
// destroys the window, and it also works when no window was made.
void MainForm::detachContactList() {
    // The queue outlives the controller and this callback captures `this`, so a callback left in
    // place would run on a destroyed object.
    services_.queue->setAfterPass({});
    commandHooks_.applyListOptions = nullptr;
    commandHooks_.clearListSelection = nullptr;
    commandHooks_.removeFromList = nullptr;
    commandHooks_.contactListVisible = nullptr;
    commandHooks_.setListFilter = nullptr;
    detachSearchPanel();
    if (ContactListView* list = contactListView()) {
        list->setListener(nullptr);
    }
}

void MainForm::refillAfterPass() {
    ContactListView* list = contactListView();
    // A pass that changed no row costs no refill.
    if (list != nullptr && list->changed()) {
        list->refill();
    }
}

ContactListView* MainForm::contactListView() const { return view_ != nullptr ? view_->contactListView() : nullptr; }

// Connection thread: the concern reads the stanza and posts.

void MainForm::onXmppRoster(XmlElement iq) { roster_->onXmppRoster(iq); }
void MainForm::onXmppPresence(XmlElement presence) { roster_->onXmppPresence(presence); }
void MainForm::onXmppSubscribe(const String& jid) { roster_->onXmppSubscribe(jid); }
// No concern takes this event, so the controller posts it itself, which keeps the panel's update
// off the connection's thread.
void MainForm::onXmppSharedStatus() {
    connection_->post("MainForm::rpcOnXmppSharedStatus", [this] { updateStatusPanel(); });
}

void MainForm::refreshContact(RosterElement* contact) { roster_->refreshContact(contact); }
void MainForm::requestVCardIfNeeded(RosterElement* contact) { roster_->requestVCardIfNeeded(contact); }

// The roster concern's host.

bool MainForm::isDraining() const { return services_.queue->isDraining(); }

// With an empty peer JID the window writes to the contact's bare JID again, until the peer writes.
void MainForm::clearChatPeerJid(RosterElement* contact) {
    if (ChatWindowView* chat = chats_->findChatView(contact)) {
        chat->setPeerJid(String());
    }
}

void MainForm::chatPeerUnavailable(RosterElement* contact, const String& from) {
    chats_->onPeerUnavailable(contact, from);
}

void MainForm::updateChatCaption(RosterElement* contact) {
    if (ChatWindowView* chat = chats_->findChatView(contact)) {
        chat->updateCaption();
    }
}

// Without a chat window for the contact the sentence is dropped, not kept for a later one.
void MainForm::appendChatInfoLine(RosterElement* contact, const String& sentence, uint32_t colour) {
    if (ChatWindowView* chat = chats_->findChatView(contact)) {
        chats_->lines().appendInfoSentence(sentence, *chat, colour);
    }
}

void MainForm::refreshOccupant(RosterElement* contact) { rooms_->refreshOccupant(contact); }

// The roster concern asks for this only on own-service accounts: the bot's JID names the own service, and
// a roster kept on another server never gets it.
void MainForm::addServiceBot() {
    // With no current connection the request is dropped, not remembered for the next session.
    if (XmppConnectionPort* xmpp = connection()) {
        xmpp->addContactNamed(services_.endpoints.botJid, String());
    }
}

}  // namespace quorvalen
