// The dial pad and the web-page window: a telephone number becomes a contact at the service's gateway, which
// is added, called or chatted with; the service's pages open in the web-page window.
#include "app/MainForm.h"

#include "app/ContactDialogs.h"
#include "app/DialpadRules.h"
#include "app/WebPageView.h"
#include "app/XmppConnectionPort.h"

namespace quorvalen {

namespace {

/// Runs a hook when a concern has filled it.
template <class Hook, class... Args>
void run(const Hook& hook, Args&&... args) {
    if (hook) {
        hook(std::forward<Args>(args)...);
    }
}

}  // namespace

void MainForm::makeDialpadConcern() {
    commandHooks_.showDialPad = [this] { showDialPad(); };
    commandHooks_.showWebPage = [this](const String& url, const String& title) { showWebPage(url, title); };
    sessionHooks_.hideDialPad = [this] {
        if (dialpad_ != nullptr) {
            dialpad_->hideWindow();
        }
    };
}

void MainForm::showDialPad() {
    if (view_ == nullptr) {
        return;
    }
    if (dialpad_ == nullptr && services_.makeDialpad) {
        dialpad_ = services_.makeDialpad(*this);
    }
    if (dialpad_ == nullptr || dialpad_->isShown()) {
        return;
    }
    const Rect main = view_->windowRect();
    const Rect size = dialpad_->preferredRect();
    dialpad_->showAt(dialpadPlace(main, view_->workAreaAt(main.left, main.top), size.width(), size.height()));
}

RosterElement* MainForm::gatewayContact(const String& number) {
    const String jid = gatewayJid(number, services_.endpoints.serviceDomain);
    RosterElement* contact = chats_->findContact(jid);
    if (contact == nullptr) {
        contact = findOrCreateContact(jid);
        // Without presence from the gateway the call goes to the JID the contact was made with.
        contact->voice = true;
    }
    return contact;
}

void MainForm::onDialpadCommand(DialpadWindowView* view, int command) {
    if (view == nullptr || view != dialpad_.get()) {
        return;
    }
    if (command == DialpadWindowView::kCommandRates) {
        showWebPage(bot_->siteBase() + u"/tools/rates.shtml", String(u"Rates"));
        return;
    }
    const String number = view->number();
    if (!isDiallableNumber(number)) {
        return;
    }
    switch (command) {
    case DialpadWindowView::kCommandAdd: addPhoneContact(number); break;
    case DialpadWindowView::kCommandCall:
        // The calls concern takes the gateway's contact as `gatewayContact` does, shows its chat and calls.
        startVoiceCallTo(gatewayJid(number, services_.endpoints.serviceDomain));
        view->hideWindow();
        break;
    case DialpadWindowView::kCommandChat:
        run(commandHooks_.showChatView, gatewayContact(number), true);
        view->hideWindow();
        break;
    default: break;
    }
}

void MainForm::addPhoneContact(const String& number) {
    RosterElement* contact = gatewayContact(number);
    // The dialog runs a nested loop in which a sign-off may let the contact go.
    contact->addRef();
    const RosterElementContainer keep(contact);
    if (XmppConnectionPort* xmpp = connection()) {
        xmpp->addContact(contact->jid);
    }
    String name;
    ContactDialogs* dialogs = services_.contactDialogs;
    if (dialogs == nullptr || dialogs->phoneAdded(u" <" + number + u">", name) != 1) {
        return;
    }
    name = name.trim();
    if (!name.isEmpty()) {
        if (XmppConnectionPort* xmpp = connection()) {
            xmpp->updateContact(contact->jid, name, contact->group);
        }
        contact->name = name;
        run(commandHooks_.refreshContact, contact);
    }
    contact->notInRoster = false;
    run(commandHooks_.showChatView, contact, true);
}

void MainForm::showWebPage(const String& url, const String& title) {
    WebPageView* page = services_.webPage;
    if (page == nullptr || !isServicePageUrl(url, bot_->siteBase(), personalPageUrl)) {
        return;
    }
    // The old page must not show under the new title while the new one loads.
    if (webPageOpened_) {
        page->navigate(String(u"about:blank"), true);
    }
    const Rect workArea = view_ != nullptr ? view_->primaryWorkArea() : Rect{};
    if (page->show(url, title, webPagePlace(workArea))) {
        webPageOpened_ = true;
    }
}

}  // namespace quorvalen
