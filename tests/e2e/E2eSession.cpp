/*
 * Builds the world one end-to-end test runs in and takes it down again. The constructor points the
 * data home at a temporary directory, and start then works through a fixed order in which each
 * step needs the one before: server, accounts, certificate variable, data folder, endpoint file,
 * optional preparation, bob. The first step to fail stores its reason and ends the start. The
 * account helpers write the program's shared settings, so they belong after start and before the
 * program is created. The remaining helpers wait, find widgets and take pictures.
 */
#include "e2e/E2eSession.h"

#include "support/EventLoopSupport.h"
#include "support/Screenshots.h"

#include "app/DataFolderPreparation.h"
#include "base/DataFolders.h"
#include "data/ConfigFile.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace e2e {

// The header declares dataHome_ before xdgData_, so the directory's path exists when the variable
// is set, and on the way out the variable object goes before the directory.
E2eSession::E2eSession() : xdgData_("XDG_DATA_HOME", dataHome_.path().c_str()) {}

E2eSession::~E2eSession() {
    // Bob goes first, while his server is still up. The members are destroyed only after this
    // body, so the temporary folder still exists when the program's data folder setting is
    // cleared.
    bob_.stop();
    server_.stop();
    quorvalen::setDataFolder(quorvalen::String());
}

bool E2eSession::start(const std::function<bool(testservers::ProsodyServer&)>& beforeBob) {
    if (!server_.start()) {
        failure_ = "Prosody did not start: " + server_.failure();
        return false;
    }
    if (!server_.addUser("alice", kAlicePassword) || !server_.addUser("bob", "bob-secret")) {
        failure_ = "accounts not made: " + server_.failure();
        return false;
    }
    caFile_ = std::make_unique<testsupport::ScopedEnv>("SSL_CERT_FILE", server_.caFile().c_str());
    // Zero is success; any other code goes into the failure text. The folder must exist before
    // writeEndpoints puts its file there.
    if (const int code = quorvalen::prepareDataFolder(); code != 0) {
        failure_ = "data folder not prepared: " + std::to_string(code);
        return false;
    }
    quorvalen::selectLanguage(u"en");
    writeEndpoints();
    // An empty function tests as false, so a start without a callback goes straight on to bob.
    if (beforeBob && !beforeBob(server_)) {
        failure_ = "the server could not be prepared: " + server_.failure();
        return false;
    }
    if (!bob_.start(server_, "bob@localhost/peer", "bob-secret")) {
        failure_ = "bob did not sign in: " + bob_.failure();
        return false;
    }
    return true;
}

void E2eSession::writeEndpoints(const std::string& extraLines) {
    // The service's names point at the test server, so nothing leaves this machine; the remote log, STUN
    // and relay requests go to ports nothing listens at, not to the machine's own syslog or relay ports.
    quorvalen::writeConfigFile(u"endpoints.txt",
                               quorvalen::String(u"serviceDomain=localhost\r\nstunHost=127.0.0.1\r\n"
                                                 u"turnHost=127.0.0.1\r\nlogHost=127.0.0.1\r\n"
                                                 u"googleTalkHost=127.0.0.1\r\n") +
                                   quorvalen::String::fromUtf8(unusedServicePorts() + extraLines));
}

std::string E2eSession::unusedServicePorts() {
    std::string lines;
    for (const char* key : {"logPort", "stunPort", "turnPort"}) {
        // Each key asks for a port of its own, giving lines such as "logPort=40001" with CR LF.
        // The number is picked anew at each call, so two endpoint files need not agree.
        lines += std::string(key) + "=" + std::to_string(testsupport::freeUdpPort()) + "\r\n";
    }
    return lines;
}

void E2eSession::saveAliceAccount(const std::string& password) {
    saveAccount(kAlice, password, server_.starttlsPort());
}

void E2eSession::saveAccount(const std::string& username, const std::string& password, int starttlsPort) {
    quorvalen::Settings& settings = quorvalen::settings();
    settings.account = u"Jabber";
    settings.username = quorvalen::String::fromUtf8(username);
    settings.password = quorvalen::String::fromUtf8(password);
    settings.rememberPassword = true;
    settings.host = u"127.0.0.1";
    settings.port = quorvalen::String::number(starttlsPort);
    settings.encryption = u"tls_always";
    settings.firstRun = false;
    quorvalen::saveSettings();
}

bool E2eSession::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    return testsupport::processEventsUntil(condition, limit);
}

QWidget* E2eSession::findWidget(const char* objectName) {
    const QString name = QString::fromLatin1(objectName);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name) {
            return window;
        }
        // The window itself is compared first, as findChild looks only below it, at any depth.
        // Hidden widgets are found too, so callers that care check isVisible.
        if (QWidget* found = window->findChild<QWidget*>(name)) {
            return found;
        }
    }
    return nullptr;
}

void E2eSession::screenshotScreen(const QString& name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        testsupport::saveScreenshot(screen->grabWindow(0).toImage(), name);
    }
}

}  // namespace e2e
