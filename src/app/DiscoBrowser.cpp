/*
 * Browses services as a stack of pages, where the last entry of `history_` is the one shown. A
 * click stores the item as that page's `pending` and sends two requests; the info reply is parked
 * on the page, and the items reply builds the next page from both and pushes it. Commands,
 * searches and registrations follow the same rhythm of request, reply, form and submission.
 * `waiting_` ties it together: replies that arrive while it is false are dropped, so each handler
 * clears it once its answer is complete and sets it again before a submission.
 */
#include "app/DiscoBrowser.h"

#include "app/DataForm.h"
#include "app/StanzaErrorText.h"
#include "app/XmppConnectionPort.h"
#include "data/Settings.h"
#include "xmpp/JidClassification.h"

namespace quorvalen {

namespace {

constexpr char16_t kRootTitle[] = u"Service discovery";

}  // namespace

DiscoBrowser::DiscoBrowser(const DiscoBrowserServices& services, DiscoBrowserHost& host)
    : services_(services), host_(host) {}

DiscoBrowser::~DiscoBrowser() = default;

// The view is made on first need and then kept. False means there is no way to make one, and the
// callers then leave the history untouched.
bool DiscoBrowser::makeView() {
    if (view_ == nullptr && services_.makeView) {
        view_ = services_.makeView(*this);
    }
    return view_ != nullptr;
}

// The pointer leads into `history_`, so do not use it after a page is pushed or popped.
DiscoPage* DiscoBrowser::currentPage() { return history_.empty() ? nullptr : &history_.back(); }

void DiscoBrowser::startWaiting() {
    waiting_ = true;
    if (view_ != nullptr) {
        view_->setWaiting(true);
    }
}

void DiscoBrowser::stopWaiting() {
    waiting_ = false;
    if (view_ != nullptr) {
        view_->setWaiting(false);
    }
}

void DiscoBrowser::saveSettings() {
    if (services_.saveSettings) {
        services_.saveSettings();
    } else {
        // Qualified, because the plain name would find this member and call it without end.
        quorvalen::saveSettings();
    }
}

void DiscoBrowser::buildRows(const DiscoPage& page) {
    // Clicks arrive as indexes into `rows_`, so it must be replaced together with what the view
    // shows.
    rows_ = discoRows(page);
    if (view_ != nullptr) {
        // The size test matches `onDiscoBack`, which refuses at two pages or fewer.
        view_->showPage(page.title, page.isRoot ? DiscoBrowserView::Menu::Root : DiscoBrowserView::Menu::Page,
                        history_.size() >= 3, rows_, page.isRoot);
    }
}

void DiscoBrowser::openRoot() {
    if (!makeView()) {
        return;
    }
    stopWaiting();
    // A blank page lies at the bottom, so the root page makes the history two long and cannot be
    // left with Back.
    history_.assign(1, DiscoPage());
    DiscoPage root;
    root.isRoot = true;
    root.title = kRootTitle;
    // The items keep the order of the settings list, on which `onDiscoRemoveRow` relies when it
    // erases the same index from both.
    for (const String& server : services_.settings->discoServers) {
        root.items.push_back(DiscoItem(server, server, String()));
    }
    history_.push_back(root);
    buildRows(history_.back());
}

void DiscoBrowser::openCredits() {
    if (!makeView()) {
        return;
    }
    stopWaiting();
    // The blank page is needed here too: `browse` does nothing without a current page, and it
    // keeps the pending item there until the reply comes.
    history_.assign(1, DiscoPage());
    rows_.clear();
    view_->showPage(kRootTitle, DiscoBrowserView::Menu::Page, false, rows_, false);
    browse(DiscoItem(services_.endpoints.paymentTransport, u"Credits & services", String()));
}

void DiscoBrowser::close() {
    stopWaiting();
    if (view_ != nullptr) {
        view_->hideWindow();
    }
}

void DiscoBrowser::browse(const DiscoItem& item) {
    DiscoPage* page = currentPage();
    XmppConnectionPort* xmpp = host_.discoConnection();
    if (page == nullptr || xmpp == nullptr) {
        return;
    }
    startWaiting();
    page->pending = item;
    // What an earlier click gathered must not reach the page this one opens.
    page->pendingFeatures.clear();
    page->pendingIdentities.clear();
    // Info is asked for before items because `onDiscoItems` uses what `onDiscoInfo` stored. Were
    // the items handled first, the page would open without features, and the late info would be
    // dropped.
    xmpp->requestDiscoInfo(item.jid, item.node);
    xmpp->requestDiscoItems(item.jid, item.node);
}

void DiscoBrowser::openPage(DiscoPage page) {
    history_.push_back(std::move(page));
    buildRows(history_.back());
}

void DiscoBrowser::onDiscoInfo(const String& from, const Vector<DiscoIdentity>& identities,
                               const Vector<String>& features) {
    DiscoPage* page = currentPage();
    // A reply from another JID than the one last clicked belongs to an earlier request. The wait
    // goes on after a match, since the items reply is what ends it.
    if (!waiting_ || page == nullptr || !sameJid(from, page->pending.jid)) {
        return;
    }
    page->pendingFeatures = features;
    page->pendingIdentities = identities;
}

void DiscoBrowser::onDiscoItems(const String& from, const Vector<DiscoItem>& items) {
    DiscoPage* page = currentPage();
    if (!waiting_ || page == nullptr || !sameJid(from, page->pending.jid)) {
        return;
    }
    const DiscoItem pending = page->pending;
    if (items.empty() && isCommandNode(page->pendingFeatures, page->pendingIdentities)) {
        // An item without items that is a command node runs the command; the window keeps waiting.
        if (XmppConnectionPort* xmpp = host_.discoConnection()) {
            xmpp->executeCommand(from, pending.node, String(), u"execute", String());
        }
        return;
    }
    stopWaiting();
    DiscoPage next;
    next.jid = from;
    next.node = pending.node;
    next.title = discoDisplayText(pending);
    // All that is needed from the old page is copied before `openPage`, whose push may move the
    // history's storage and leave `page` dangling.
    next.features = page->pendingFeatures;
    next.identities = page->pendingIdentities;
    next.items = items;
    next.pending = pending;
    openPage(std::move(next));
}

void DiscoBrowser::onError(const String& from, const XmlDocument& error) {
    if (!waiting_) {
        return;
    }
    // The view exists here although it is not checked: waiting starts only with a page in the
    // history, and the first page is made only after `makeView` succeeded.
    stopWaiting();
    // A conflict here is the server's own condition, not a user name taken: the server's text is shown.
    view_->errorBox(getStanzaErrorText(from, error, StanzaErrorTexts{String(), services_.endpoints.supportAddress},
                                       StanzaErrorSource::OtherRequest),
                    u"Error");
}

// True means the caller may submit. A form that carries a personal page is never shown as a
// dialog; the host opens the page and nothing is sent.
bool DiscoBrowser::runForm(DataForm& form) {
    if (!form.personalPage().isEmpty()) {
        host_.openPersonalPage(form.personalPage());
        return false;
    }
    const int result = view_->runForm(form);
    // The dialog's loop ran the queue: the connection may have gone, or another request started.
    return result == 1 && !waiting_ && host_.discoConnection() != nullptr;
}

void DiscoBrowser::onCommandResult(const String& from, const XmlDocument& command) {
    if (!waiting_) {
        return;
    }
    stopWaiting();
    const XmlElement element = command;
    // Without an "x" child there is no form to fill in, so the command's note is shown and the
    // exchange ends.
    if (element.child("x").isNull()) {
        view_->infoBox(element.child("note").text(), from);
        return;
    }
    String node;
    String sessionId;
    // Only a command still executing has a session to continue; otherwise node and session id stay
    // empty in the submission.
    if (element.attribute("status") == String("executing")) {
        node = element.attribute("node");
        sessionId = element.attribute("sessionid");
    }
    const DiscoPage* page = currentPage();
    // The caption is taken from the page before the dialog runs, because handlers called during
    // the dialog may change the history.
    DataForm form(page != nullptr ? discoDisplayText(page->pending) : from, from, element, services_.endpoints);
    if (!runForm(form)) {
        return;
    }
    const String payload = form.submitXml();
    // Checked before waiting starts, or the window would wait for a reply to a request never sent.
    if (payload.isEmpty()) {
        return;
    }
    startWaiting();
    host_.discoConnection()->executeCommand(from, node, sessionId, String(), payload);
}

void DiscoBrowser::onSearchForm(const String& from, const XmlDocument& query) {
    runAndSubmit(u"Search (" + from + u")", from, query, &XmppConnectionPort::submitSearchForm);
}

void DiscoBrowser::onSearchResult(const String& from, const XmlDocument& query) {
    if (!waiting_ || currentPage() == nullptr) {
        return;
    }
    stopWaiting();
    DiscoPage results;
    results.jid = from;
    results.title = u"Search results (" + from + u")";
    results.items = searchResultRows(query);
    if (results.items.empty()) {
        // An empty page would look as if the results were still to come.
        results.items.push_back(DiscoItem(kNothingFoundRow, kNothingFoundText, String()));
    }
    // Read before the push, after which `currentPage` would be the results page itself. A later
    // command form takes its caption from this item.
    results.pending = currentPage()->pending;
    openPage(std::move(results));
}

void DiscoBrowser::onRegisterForm(const String& from, const XmlDocument& query) {
    runAndSubmit(u"Register account (" + from + u")", from, query, &XmppConnectionPort::submitRegisterForm);
}

// Shared by search and registration, which differ only in the caption and in the connection method
// passed as `submit`.
void DiscoBrowser::runAndSubmit(const String& caption, const String& from, const XmlDocument& query,
                                bool (XmppConnectionPort::*submit)(const String& jid, const String& payload)) {
    if (!waiting_) {
        return;
    }
    // Must come before `runForm`, which takes a set `waiting_` after the dialog as a sign that
    // another request has started.
    stopWaiting();
    DataForm form(caption, from, query, services_.endpoints);
    if (runForm(form)) {
        startWaiting();
        (host_.discoConnection()->*submit)(form.targetJid(), form.submitXml());
    }
}

void DiscoBrowser::onRegisterSuccess(const String& from) {
    if (!waiting_) {
        return;
    }
    stopWaiting();
    // The engine names the JID that accepted the registration: it is the box's title.
    view_->infoBox(u"Registration success", from);
}

void DiscoBrowser::onDiscoRowClicked(int index) {
    DiscoPage* page = currentPage();
    if (page == nullptr || index < 0 || index >= rows_.count()) {
        return;
    }
    // A copy, so the row stays valid if `rows_` is rebuilt while the click is handled.
    const DiscoItem row = rows_[static_cast<std::size_t>(index)];
    XmppConnectionPort* xmpp = host_.discoConnection();
    if (row.jid == String(kNothingFoundRow)) {
        return;
    }
    // Action rows carry a marker constant in place of a JID and act on the current page. Joining
    // is handled before the connection test because it goes through the host.
    if (row.jid == String(kJoinRow)) {
        // A conference service's JID has no "@": it is the host, and the user names the room.
        const int at = page->jid.indexOf(String(u"@"));
        // "den@rooms" gives room "den" on host "rooms"; plain "rooms" gives an empty room on that
        // host.
        const String room = at < 0 ? String() : page->jid.substring(0, at);
        const String roomHost = at < 0 ? page->jid : page->jid.substring(at + 1);
        stopWaiting();
        host_.joinRoomAt(room, roomHost);
        return;
    }
    if (xmpp == nullptr) {
        return;
    }
    if (row.jid == String(kRegisterRow)) {
        startWaiting();
        xmpp->requestRegisterForm(page->jid);
    } else if (row.jid == String(kExecuteRow)) {
        startWaiting();
        xmpp->executeCommand(page->jid, page->node, String(), u"execute", String());
    } else if (row.jid == String(kSearchRow)) {
        startWaiting();
        xmpp->requestSearchForm(page->jid);
    } else {
        browse(row);
    }
}

void DiscoBrowser::onDiscoRemoveRow(int index) {
    DiscoPage* page = currentPage();
    Vector<String>& servers = services_.settings->discoServers;
    // Only the root page's rows are the configured servers.
    if (page == nullptr || !page->isRoot || index < 0 || index >= servers.count() ||
        index >= page->items.count()) {
        return;
    }
    // Both lists lose the same index, so rows and settings stay in step for the next removal.
    servers.erase(servers.begin() + index);
    page->items.erase(page->items.begin() + index);
    saveSettings();
    buildRows(*page);
}

void DiscoBrowser::onDiscoAdd() {
    stopWaiting();
    DiscoPage* page = currentPage();
    String name;
    if (page == nullptr || !page->isRoot || view_ == nullptr || !view_->askServerName(name)) {
        return;
    }
    name = name.trim();
    // Fetched again, since the history may have changed while the user was being asked, and the
    // old pointer could be stale.
    page = currentPage();
    if (name.isEmpty() || page == nullptr || !page->isRoot) {
        return;
    }
    services_.settings->discoServers.push_back(name);
    saveSettings();
    page->items.push_back(DiscoItem(name, name, String()));
    buildRows(*page);
}

void DiscoBrowser::onDiscoBack() {
    // Two entries are the blank bottom page and the first real one; with three, Back returns to
    // that first page.
    if (history_.size() <= 2) {
        return;
    }
    // The page uncovered below still has the left page's item as pending, so a late reply would
    // pass the sender check and open it again.
    stopWaiting();
    history_.pop_back();
    buildRows(history_.back());
}

void DiscoBrowser::onDiscoCancel() { stopWaiting(); }

void DiscoBrowser::onDiscoClosed() {
    // Hiding keeps the view and the history; ending the wait makes later replies fall away instead
    // of opening pages or boxes.
    stopWaiting();
    host_.raiseMainWindow();
    if (view_ != nullptr) {
        view_->hideWindow();
    }
}

}  // namespace quorvalen
