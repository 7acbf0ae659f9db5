// Chat windows: the connection's messages, typing and error notifications, and what the windows report.
#include "app/MainForm.h"

#include "app/CallQueue.h"
#include "app/ChatWindowView.h"
#include "app/ContactListView.h"
#include "app/JidNames.h"
#include "base/Random.h"

namespace quorvalen {

namespace {

/// Blink timer: an immediate first tick, then every 530 ms.
constexpr int kBlinkDelay = 1;
constexpr int kBlinkRepeat = 530;

}  // namespace

void MainForm::makeChats() {
    ChatServices chat;
    chat.makeWindow = services_.makeChatWindow;
    chat.sounds = services_.sounds;
    // The toasts and the rooms go in as the pointers held at this moment, so both must have been
    // made before this runs for the chats to use them.
    chat.toasts = toasts_.get();
    chat.joinedRooms = rooms_.get();
    chat.hooks = &chatHooks_;
    chat.settings = services_.settings;
    chat.botJid = services_.endpoints.botJid;
    chat.jidNames = jidNamesOf(services_.endpoints);
    chat.openWebOrMailUrl = services_.openWebOrMailUrl;
    // A set of line services without a skin counts as not given: the program's own set then
    // replaces all of it, not just the skin.
    chat.lines = services_.chatLines.skin != nullptr ? services_.chatLines : ChatLineServices::program();
    chats_ = std::make_unique<ChatWindows>(std::move(chat), *this, contacts_, *this);
    timerHooks_.chatViews = [this] {
        // The list is built anew at each call, so windows opened or closed since the last one are
        // accounted for. The pointers are borrowed from chats_ and must not be kept beyond the
        // views' lives.
        Vector<ChatBlinkTarget*> views;
        for (const auto& [contact, view] : chats_->views()) {
            views.push_back(view.get());
        }
        return views;
    };
    commandHooks_.findContact = [this](const String& jid) { return chats_->findContact(jid); };
    commandHooks_.showChatView = [this](RosterElement* contact, bool activate) {
        chats_->showChatView(contact, activate);
    };
}

// The connection's thread: post only.

void MainForm::onXmppMessage(const String& from, const String& body) {
    // The strings are captured by value: the references end with this call, while the lambda runs
    // later from the queue.
    services_.queue->post(owner_.token(), "MainForm::rpcOnXmppMessage",
                          [this, from, body] { chats_->onMessage(from, body); });
}

void MainForm::onXmppComposeMessageStart(const String& from) {
    services_.queue->post(owner_.token(), "MainForm::rpcOnXmppComposeMessageStart",
                          [this, from] { chats_->onComposeStart(from); });
}

void MainForm::onXmppComposeMessageStop(const String& from) {
    services_.queue->post(owner_.token(), "MainForm::rpcOnXmppComposeMessageStop",
                          [this, from] { chats_->onComposeStop(from); });
}

void MainForm::onXmppErrorMessage(const String& from, const String& code, const String& text) {
    services_.queue->post(owner_.token(), "MainForm::rpcOnXmppErrorMessage",
                          [this, from, code, text] { chats_->onErrorMessage(from, code, text); });
}

// The chat windows' reports.

void MainForm::onChatSend(ChatWindowView* view, const String& text) { chats_->onSend(*view, text); }
// These reports dereference the view without a check, so a window has to pass itself and not null.
void MainForm::onChatClose(ChatWindowView* view) { chats_->onClose(*view); }
void MainForm::onChatActivated(ChatWindowView* view) { chats_->onActivated(*view); }
void MainForm::onChatTypingStart(ChatWindowView* view) { chats_->onTypingStart(*view); }
void MainForm::onChatTypingStop(ChatWindowView* view) { chats_->onTypingStop(*view); }

void MainForm::onChatLinkClicked(ChatWindowView* view, const String& url) { chats_->onLinkClicked(*view, url); }

// The chat concern's host.

bool MainForm::isSessionReady() const { return connectionState() == ConnectionControl::kReady; }

RosterElement* MainForm::findOrCreateContact(const String& jid) {
    // The one caller here passes the own server's domain, whose display name is the JID itself.
    const uint32_t color = services_.randomBelow ? services_.randomBelow(4) : randomBelow(4);
    // The qualified name is needed: inside the class the member of the same name hides the free
    // function. The lambda returns the bare JID it is given, which makes that JID the contact's
    // name.
    return quorvalen::findOrCreateContact(contacts_, jid, [](const String& bare) { return bare; },
                                          static_cast<int>(color));
}

void MainForm::startBlinking() {
    // The flag makes a repeated call do nothing. Starting the timer again would bring in another
    // tick after 1 ms and upset the steady 530 ms rhythm of the windows already blinking.
    if (!blinking_) {
        blinking_ = true;
        timer123_.start(this, kTimer123, kBlinkDelay, kBlinkRepeat);
    }
}

// The hover card belongs to the contact list.
void MainForm::hideHoverCard() {
    // Without a contact list there is no card to hide, so the request is dropped.
    if (ContactListView* list = contactListView()) {
        list->hideHoverCard();
    }
}

}  // namespace quorvalen
