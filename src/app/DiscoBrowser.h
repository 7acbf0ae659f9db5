#pragma once

#include "app/DiscoBrowserView.h"
#include "app/DiscoPage.h"
#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "base/Vector.h"
#include "base/XmlDocument.h"

#include <functional>
#include <memory>

namespace quorvalen {

class DataForm;
class XmppConnectionPort;
struct Settings;

/// What the discovery browser asks of the controller. Thread: UI thread.
class DiscoBrowserHost {
public:
    virtual ~DiscoBrowserHost() = default;
    /// The current connection, or null.
    virtual XmppConnectionPort* discoConnection() const = 0;
    /// "@Join": the join-room dialog prefilled with the room (may be empty) and host; the room chosen is
    /// recorded and joined.
    virtual void joinRoomAt(const String& room, const String& host) = 0;
    /// A form named the own service's personal page instead of showing a dialog.
    virtual void openPersonalPage(const String& url) = 0;
    /// The browser was closed: the main window comes to the front.
    virtual void raiseMainWindow() = 0;
};

/// What the browser is given (borrowed; each must outlive it).
struct DiscoBrowserServices {
    Settings* settings = nullptr;
    /// Writes the settings (empty: `saveSettings`).
    std::function<int()> saveSettings;
    ServiceEndpoints endpoints;
    /// Makes the window reporting to the listener (on first use); empty or null: no browser.
    std::function<std::unique_ptr<DiscoBrowserView>(DiscoBrowserListener& listener)> makeView;
};

/// The service-discovery browser's logic: pages of items of a JID and node (XEP-0030) with action rows for
/// registration (XEP-0077), ad-hoc commands (XEP-0050), rooms (XEP-0045) and directory search (XEP-0055);
/// the history behind "&Back"; the root page of configured servers with "&Add" and "Remove..."; the forms
/// that come back; and the search results as a page of their own.
///
/// One request at a time: while one is outstanding the window waits, and answers that arrive when it does
/// not wait (after Cancel, Back, close, or unasked) are dropped. The history always starts with a blank page,
/// so the first real page is the second entry and "&Back" works from the third.
///
/// Thread: UI thread (the controller posts the connection's events here). Ownership: owns its window, made
/// on the first `openRoot` or `openCredits`; borrows its services and host.
class DiscoBrowser : public DiscoBrowserListener {
public:
    DiscoBrowser(const DiscoBrowserServices& services, DiscoBrowserHost& host);
    ~DiscoBrowser() override;
    DiscoBrowser(const DiscoBrowser&) = delete;
    DiscoBrowser& operator=(const DiscoBrowser&) = delete;

    /// "Service discovery": the root page of the configured servers.
    void openRoot();
    /// "Credits and services": the page of the service's payment transport.
    void openCredits();
    /// Signed off: no more waiting, and the window is hidden.
    void close();

    // The connection's answers (all dropped unless the browser waits).
    void onDiscoInfo(const String& from, const Vector<DiscoIdentity>& identities, const Vector<String>& features);
    void onDiscoItems(const String& from, const Vector<DiscoItem>& items);
    void onError(const String& from, const XmlDocument& error);
    void onCommandResult(const String& from, const XmlDocument& command);
    void onSearchForm(const String& from, const XmlDocument& query);
    void onSearchResult(const String& from, const XmlDocument& query);
    void onRegisterForm(const String& from, const XmlDocument& query);
    void onRegisterSuccess(const String& from);

    bool waiting() const { return waiting_; }
    const Vector<DiscoPage>& history() const { return history_; }
    /// The rows as last shown.
    const Vector<DiscoItem>& rows() const { return rows_; }
    DiscoBrowserView* view() const { return view_.get(); }

    // DiscoBrowserListener
    void onDiscoRowClicked(int index) override;
    void onDiscoRemoveRow(int index) override;
    void onDiscoAdd() override;
    void onDiscoBack() override;
    void onDiscoCancel() override;
    void onDiscoClosed() override;

private:
    bool makeView();
    DiscoPage* currentPage();
    void startWaiting();
    void stopWaiting();
    /// Shows the page with its rows and the menu bar of its place in the history.
    void buildRows(const DiscoPage& page);
    /// Asks for the item's disco#info and disco#items from the current page.
    void browse(const DiscoItem& item);
    /// Appends a page below the current one and shows it.
    void openPage(DiscoPage page);
    /// Runs a form from a server over the browser; true with the form filled in on OK. A form that named
    /// the personal page opens it instead (false).
    bool runForm(DataForm& form);
    /// A search or registration form that answered the request waited for: run, and on OK submitted.
    void runAndSubmit(const String& caption, const String& from, const XmlDocument& query,
                      bool (XmppConnectionPort::*submit)(const String& jid, const String& payload));
    void saveSettings();

    DiscoBrowserServices services_;
    DiscoBrowserHost& host_;
    std::unique_ptr<DiscoBrowserView> view_;
    bool waiting_ = false;
    Vector<DiscoPage> history_;
    Vector<DiscoItem> rows_;
};

}  // namespace quorvalen
