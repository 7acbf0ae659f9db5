// The service's bot: its replies come from the connection's thread as copies; the "#" lines typed into its
// chat come from the chat windows' hooks.
#include "app/MainForm.h"

#include "app/XmppConnectionPort.h"
#include "base/LocalTime.h"
#include "base/ProgramInfo.h"
#include "base/UrlEncode.h"

namespace quorvalen {

// Creates the bot and carries traffic between it, the connection and the chat windows. A reply
// enters through onXmppHalvermossMessage, is posted, and reaches the bot's onReply when the post
// runs; a typed command goes straight to the bot's runCommand through the chat hook. Both paths
// use bot_ without a check, so makeBotConcern has to run before either can be taken. Requests to
// the service go the other way, and are skipped while connection() gives null.
void MainForm::makeBotConcern() {
    ServiceBotServices services;
    services.settings = services_.settings;
    services.endpoints = services_.endpoints;
    services.queue = services_.queue;
    services.workers = &workers_;
    services.localTime = services_.localTime;
    ServiceBotHost& host = *this;
    bot_ = std::make_unique<ServiceBot>(services, host);
    chatHooks_.onBotCommand = [this](ChatWindowView&, const String& text) { bot_->runCommand(text); };
}

void MainForm::onXmppHalvermossMessage(const String& body, const String& from) {
    connection_->post("MainForm::rpcOnXmppHalvermossMessage", [this, body, from] { bot_->onReply(body, from); });
}

void MainForm::requestRelayLists() {
    if (XmppConnectionPort* xmpp = connection()) {
        xmpp->sendServiceCommand(services_.endpoints.botJid,
                                 String(u"setmobile #### ") + urlEncode(windowsProductName()));
    }
}

void MainForm::showBotMessage(const String& from, const String& body) { chats_->onMessage(from, body); }

void MainForm::appendBotLine(const String& text, std::uint32_t colour) {
    ChatWindowView* view = chats_->findChatView(chats_->findContact(services_.endpoints.botJid));
    // With no view for the bot's contact the line is dropped; no window is opened for it.
    if (view != nullptr) {
        chats_->lines().appendInfoLine(text, *view, colour);
    }
}

void MainForm::setPersonalPage(const String& url, const String& balance) {
    // Both values are stored before the refresh, because refreshButtonRows reads these members
    // when it builds the upper row.
    personalPageUrl = url;
    balanceText = balance;
    refreshButtonRows();
}

bool MainForm::takeRosterArrivedFlag() {
    // Reading and clearing go together, so one arrival is reported once: after a true, the next
    // call gives false until the flag is set again.
    const bool arrived = rosterArrivedFlag_;
    rosterArrivedFlag_ = false;
    return arrived;
}

void MainForm::requestPersonalPage() {
    if (XmppConnectionPort* xmpp = connection()) {
        // The time is noted only when there is a connection to send on; otherwise the earlier time
        // stays.
        lastPersonalPageRequest_ = services_.localTime ? services_.localTime() : currentLocalTime();
        xmpp->sendServiceCommand(services_.endpoints.botJid, String(u"mypage"));
    }
}

void MainForm::startRelayProbe() {
    if (commandHooks_.startRelayProbe) {
        commandHooks_.startRelayProbe();
    }
}

}  // namespace quorvalen
