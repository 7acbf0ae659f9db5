// The discovery browser: the connection's discovery, command and search answers are posted to it as copies,
// and the main menu opens it.
#include "app/MainForm.h"

namespace quorvalen {

// Creates the discovery browser, fills the hooks that open and close it, and delivers the server's
// answers to it. Each answer is copied into a lambda during the connection's call, and disco_
// receives it when the post runs. The five error callbacks are joined in postDiscoError, so the
// browser has a single onError to handle. The hooks and lambdas use disco_ without a check, so
// makeDiscoveryConcern must run before any of them is called.
void MainForm::makeDiscoveryConcern() {
    DiscoBrowserServices services;
    services.settings = services_.settings;
    services.saveSettings = services_.saveSettings;
    services.endpoints = services_.endpoints;
    services.makeView = services_.makeDiscoView;
    DiscoBrowserHost& host = *this;
    disco_ = std::make_unique<DiscoBrowser>(services, host);
    commandHooks_.openDiscoveryRoot = [this] { disco_->openRoot(); };
    commandHooks_.openDiscoveryCredits = [this] { disco_->openCredits(); };
    sessionHooks_.closeDiscovery = [this] { disco_->close(); };
}

void MainForm::joinRoomAt(const String& room, const String& host) {
    // The browser's wish to join a room is passed to a hook; while that hook is empty the request
    // is dropped.
    if (commandHooks_.joinRoomAt) {
        commandHooks_.joinRoomAt(room, host);
    }
}

// The connection's thread: copy and post only.

void MainForm::onXmppDiscoItems(const String& from, Vector<DiscoItem>& items) {
    // The vector comes by reference and belongs to the caller. The copy is made as the lambda is
    // created, so the caller may change or free its own once this returns.
    connection_->post("MainForm::rpcOnXmppDiscoItems",
                      [this, from, copy = items] { disco_->onDiscoItems(from, copy); });
}

void MainForm::onXmppDiscoInfo(const String& from, Vector<DiscoIdentity>& identities, Vector<String>& features) {
    // Capturing a reference parameter by value copies the object it refers to, so both vectors
    // travel with the lambda.
    connection_->post("MainForm::rpcOnXmppDiscoInfo", [this, from, identities, features] {
        disco_->onDiscoInfo(from, identities, features);
    });
}

void MainForm::onXmppExecuteCommandResult(const String& from, XmlElement command) {
    // The element gets a document of its own while this call is still running, so the posted
    // lambda does not depend on the parsed answer it came from. The search callbacks and the error
    // path do the same.
    connection_->post("MainForm::rpcOnXmppExecuteCommandResult",
                      [this, from, copy = XmlDocument(command)] { disco_->onCommandResult(from, copy); });
}

void MainForm::onXmppSearchForm(const String& from, XmlElement query) {
    connection_->post("MainForm::rpcOnXmppSearchForm",
                      [this, from, copy = XmlDocument(query)] { disco_->onSearchForm(from, copy); });
}

void MainForm::onXmppSearchResult(const String& from, XmlElement query) {
    connection_->post("MainForm::rpcOnXmppSearchResult",
                      [this, from, copy = XmlDocument(query)] { disco_->onSearchResult(from, copy); });
}

// Every failed discovery, command and search request ends the browser's wait with the error's text.

void MainForm::onXmppDiscoItemsError(const String& from, XmlElement error) { postDiscoError(from, error); }
void MainForm::onXmppDiscoInfoError(const String& from, XmlElement error) { postDiscoError(from, error); }
void MainForm::onXmppExecuteCommandError(const String& from, XmlElement error) { postDiscoError(from, error); }
void MainForm::onXmppSearchFormError(const String& from, XmlElement error) { postDiscoError(from, error); }
void MainForm::onXmppSearchError(const String& from, XmlElement error) { postDiscoError(from, error); }

void MainForm::postDiscoError(const String& from, XmlElement error) {
    // The sender and the error are all that is passed on: onError is not told which of the five
    // kinds of request failed.
    connection_->post("MainForm::rpcOnXmppDiscoError",
                      [this, from, copy = XmlDocument(error)] { disco_->onError(from, copy); });
}

}  // namespace quorvalen
