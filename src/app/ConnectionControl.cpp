/*
 * Brings the account's XMPP connection up and keeps it up: chooses an address, connects, follows
 * the sign-in and tries again after failures with growing waits. The onXmpp slots run on the
 * connection's thread and only post; the matching rpcOn handlers change the state on the UI
 * thread. A posted record carries the generation it was made under, so events of a retired
 * connection are dropped. Control goes from startConnection to connect, perhaps through an address
 * fetch, then to createConnection; rpcOnXmppError leads back to connect, at once or by the timer,
 * until logOff or shutDown sets loggedOff_.
 */
#include "app/ConnectionControl.h"

#include "app/CallQueue.h"
#include "app/ConnectionDialogs.h"
#include "app/ConnectionHost.h"
#include "app/JidNames.h"
#include "app/LoginPanelView.h"
#include "app/WorkerList.h"
#include "app/XmppConnectionPort.h"
#include "app/XmppConnector.h"
#include "base/LocalTime.h"
#include "base/Random.h"
#include "base/TextUtils.h"
#include "data/AddressListUrls.h"
#include "data/Settings.h"
#include "net/ZLogger.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/XmppConnectionSettings.h"

namespace quorvalen {

namespace {

// Compared literally with settings.account. The registration name is replaced by kQuorvalen once a
// session has authenticated.
const String kQuorvalen = u"Quorvalen";
const String kRegisterQuorvalen = u"Register new Quorvalen account";
const String kGoogleTalk = u"Google Talk";

constexpr int kTextWrongPassword = 212;
constexpr int kTextSignIn = 109;

}  // namespace

// Seconds to wait before the next try. rpcOnXmppError counts the failure first, so the first one
// asks for entry 1 and retries at once, the second waits 10, the third 20, the ninth 600, and from
// the tenth on it is 900.
int ConnectionControl::reconnectDelayFor(int attempts) {
    static constexpr int kDelays[] = {0, 0, 10, 20, 40, 60, 120, 180, 300, 600};
    if (attempts < 0) {
        return 0;
    }
    return attempts < 10 ? kDelays[attempts] : 900;
}

ConnectionControl::ConnectionControl(const ConnectionServices& services, ConnectionHost& host,
                                     ContactMap& contacts, FastXmppListener& listener,
                                     CommonTimer& reconnectTimer)
    : services_(services),
      host_(host),
      contacts_(contacts),
      listener_(listener),
      reconnectTimer_(reconnectTimer) {}

ConnectionControl::~ConnectionControl() { shutDown(); }

// Ends everything without telling the host or touching the contacts and the login panel, unlike
// logOff. It may run twice, as after exitSession and then in the destructor: the second run finds
// xmpp_ null and skips retire.
void ConnectionControl::shutDown() {
    cancelAddressListFetch();
    reconnectTimer_.stop();
    reconnectStart_.reset();
    loggedOff_ = true;
    connectionState_ = kOffline;
    if (xmpp_ != nullptr) {
        retire();
        xmpp_ = nullptr;
    }
}

// The default clock is steady, so a change of the system time neither alters the countdown nor
// makes a short session look stable.
std::chrono::steady_clock::time_point ConnectionControl::now() const {
    return services_.clock ? services_.clock() : std::chrono::steady_clock::now();
}

void ConnectionControl::saveSettingsNow() {
    if (services_.saveSettings) {
        services_.saveSettings();
    } else {
        saveSettings();
    }
}

void ConnectionControl::resetSession() {
    // While this is set, rpcOnXmppError and onAddressListFetched return at once, so a new session
    // has to clear it before connecting.
    loggedOff_ = false;
    connectionState_ = kOffline;
    connectAttempts_ = 0;
    reconnectDelay_ = 0;
    reconnectStart_.reset();
    readySince_.reset();
    uncountedFailure_ = false;
    rosterLoaded = false;
    host_.resetSession();
}

// Drops a registration or recovery asked for earlier. startConnection leaves these three values
// alone, so a registration repeated after askToTrustCertificate keeps its form.
void ConnectionControl::signIn() {
    registrationRequested = false;
    recoveryRequested = false;
    registrationFormPayload = String();
    startConnection();
}

void ConnectionControl::startConnection() {
    resetSession();
    host_.clearSearchText();
    if (loginPanel_ != nullptr) {
        loginPanel_->setControlsEnabled(false);
    }
    const Settings& settings = *services_.settings;
    googleTalk_ = settings.account == kGoogleTalk;
    connectionState_ = kConnecting;
    host_.updateStatusPanel();
    host_.setTrayIcon(kTrayIconOnline);
    services_.connector->prepareNetwork(settings.syslogDebugX, services_.endpoints);
    // An empty host makes connect choose anew, and with fetchedAddresses empty too, an empty saved
    // list leads to a new fetch instead of the last session's addresses.
    currentHost_ = String();
    currentPort_ = String();
    fetchedAddresses.clear();
    cancelAddressListFetch();
    connect();
}

// Runs for a new session, a retry and a finished address fetch alike. A host still set from the
// last attempt is used again; only an empty one makes the kQuorvalen account pick from its list.
// Other accounts, Google Talk aside, go on with an empty host until rpcOnXmppSrvResolved supplies
// one.
void ConnectionControl::connect() {
    const Settings& settings = *services_.settings;
    // Passes the account's first letter, lower-cased: "Google Talk" gives "g". The length is 0 for
    // an empty name, which has no first letter to take.
    setLogContext(settings.username,
                  settings.account.substring(0, settings.account.isEmpty() ? 0 : 1).toLowerCase());
    reconnectStart_.reset();
    host_.updateStatusPanel();
    if (settings.account == kQuorvalen && currentHost_.isEmpty()) {
        if (getIpList().empty()) {
            if (fetchedAddresses.empty()) {
                // True means this call is over and onAddressListFetched calls connect again. The
                // failure below is posted, not called, because rpcOnXmppError with a zero wait
                // calls connect itself and would nest inside this call.
                if (startAddressListWorker()) {
                    return;
                }
                // No fetch: as a fetch that found nothing, which counts one attempt and waits by the table.
                post("MainForm::rpcOnXmppError", [this] { rpcOnXmppError(-1); });
                return;
            }
            // Reached when failed opens have emptied the saved list since the last fetch: that
            // fetch's addresses are put back without asking again.
            saveIpList(fetchedAddresses, currentLocalTime(), true);
        }
        const Vector<QuorvalenIp> list = getIpList();
        if (!list.empty()) {
            const uint32_t count = static_cast<uint32_t>(list.size());
            const uint32_t index = services_.randomBelow ? services_.randomBelow(count) : randomBelow(count);
            // A supplied randomBelow is not relied on to keep its range: with three addresses, an
            // index of 3 or more takes entry 0.
            const QuorvalenIp& pick = list[index < count ? index : 0];
            currentHost_ = pick.address;
            currentPort_ = pick.port;
        }
    } else if (settings.account == kGoogleTalk) {
        // Set on each attempt, so an address left by rpcOnXmppSrvResolved does not carry over.
        currentHost_ = services_.endpoints.googleTalkHost;
        currentPort_ = u"443";
    }
    createConnection();
}

bool ConnectionControl::startAddressListWorker() {
    if (!services_.fetchAddressList || services_.workers == nullptr) {
        return false;
    }
    cancelAddressListFetch();
    // Read after cancelAddressListFetch has raised it, so the number belongs to this fetch alone
    // and any later cancel makes it stale.
    const std::uint64_t fetch = addressFetch_;
    addressFetchStop_ = std::make_shared<std::atomic<bool>>(false);
    // The worker gets copies only; what it found comes back as a record, and the UI thread stores and
    // counts.
    services_.workers->startWorker([this, fetch, urls = getUrlList(), fetchList = services_.fetchAddressList,
                                    stop = addressFetchStop_, queue = services_.queue, token = owner_.token()] {
        Vector<Vector<QuorvalenIp>> found;
        for (const String& url : urls) {
            Vector<QuorvalenIp> list;
            const int result = fetchList(url, list);
            // Looked at after each download: a cancel does not interrupt a running fetchList, but
            // nothing is posted once it returns.
            if (stop->load()) {
                return;
            }
            if (result == 0 && !list.empty()) {
                found.push_back(std::move(list));
            }
        }
        // Posted even when nothing was found; otherwise no attempt would be counted and the
        // retries would stop here.
        queue->post(token, "MainForm::rpcConnect",
                    [this, fetch, found = std::move(found)] { onAddressListFetched(fetch, found); });
    });
    return true;
}

// Two means for two moments: the flag stops a worker that is still running, and the raised number
// voids a result already in the queue. Calling it with no fetch running only raises the number.
void ConnectionControl::cancelAddressListFetch() {
    ++addressFetch_;
    if (addressFetchStop_ != nullptr) {
        addressFetchStop_->store(true);
        addressFetchStop_.reset();
    }
}

void ConnectionControl::onAddressListFetched(std::uint64_t fetch, const Vector<Vector<QuorvalenIp>>& found) {
    if (fetch != addressFetch_ || loggedOff_) {
        return;
    }
    addressFetchStop_.reset();
    for (const Vector<QuorvalenIp>& list : found) {
        if (!ipListContainsAll(list)) {
            saveIpList(list, currentLocalTime(), false);
        }
    }
    // Takes the whole saved list, not just the new finds. connect is called only when it is not
    // empty, since with both lists empty it would start another fetch straight away, without a
    // wait.
    fetchedAddresses = getIpList();
    if (!fetchedAddresses.empty()) {
        connect();
        return;
    }
    // Nothing anywhere: one failed attempt, and the next waits by the table.
    rpcOnXmppError(-1);
}

// The host and port from the settings and the address chosen for this attempt travel in separate
// fields; connectHost may be empty.
XmppConnectionSettings ConnectionControl::connectionSettings() const {
    const Settings& settings = *services_.settings;
    XmppConnectionSettings out = jidNamesOf(services_.endpoints);
    out.account = settings.account;
    out.username = settings.username;
    out.password = settings.password;
    out.host = settings.host;
    out.port = settings.port;
    out.compression = settings.compression;
    out.registrationDomain = settings.registrationDomain;
    out.trustedFingerprint = settings.trustedFingerprint;
    out.connectHost = currentHost_;
    out.connectPort = currentPort_;
    out.registrationRequested = registrationRequested;
    out.recoveryRequested = recoveryRequested;
    out.registrationFormPayload = registrationFormPayload;
    out.programVersion = services_.programVersion;
    out.machineId = services_.machineId;
    return out;
}

void ConnectionControl::createConnection() {
    const Settings& settings = *services_.settings;
    String encryption = settings.encryption;
    // These accounts ignore the encryption setting; only the others use what the user chose.
    if (settings.account == kQuorvalen || settings.account == kRegisterQuorvalen ||
        settings.account == kGoogleTalk) {
        encryption = u"ssl_always";
    }
    // The old connection is retired before the new one exists, so the raised generation covers the
    // new connection's events from the first.
    if (xmpp_ != nullptr) {
        retire();
    }
    readySince_.reset();
    // The roster is asked for on every connection: a server sends roster pushes only to a session that
    // asked for the roster.
    xmpp_ = services_.connector->connect(&listener_, encryption, false, connectionSettings());
    // Posted so that a zero wait does not run connect again inside itself. xmpp_ stays null, and
    // the next attempt has nothing to retire.
    if (xmpp_ == nullptr) {
        post("MainForm::rpcOnXmppError", [this] { rpcOnXmppError(-1); });
    }
}

// Needs a non-null xmpp_ and leaves it set. After logOff the same connection is therefore retired
// once more by the next createConnection or by shutDown.
void ConnectionControl::retire() {
    // The listener switch waits for a call in flight, so nothing of this connection is posted after it;
    // records it posted before are dropped by their generation.
    xmpp_->setListener(nullptr);
    // Has to follow the listener switch: raised earlier, a slot still running could post under the
    // new number and pass for an event of the next connection.
    generation_.fetch_add(1);
    // A server that stopped reading would hold the closing text, and the UI thread with it, for a minute.
    xmpp_->limitWrites(kClosingWrites);
    xmpp_->stop();
}

// Has to run before retire, as the terminates go out over the connection that retire stops.
void ConnectionControl::endCallsBeforeClosing() {
    // One bound for the terminates and the closing text after them: a limit set here stays for the stop.
    if (xmpp_ != nullptr) {
        xmpp_->limitWrites(kClosingWrites);
    }
    host_.endAllCalls();
}

// Called from both threads, hence the atomic generation. A record posted under generation 4 does
// nothing if a retire has made it 5 by the time it runs.
void ConnectionControl::post(const char* name, std::function<void()> handler) {
    const std::uint64_t generation = generation_.load();
    services_.queue->post(owner_.token(), name, [this, generation, handler = std::move(handler)] {
        if (generation == generation_.load()) {
            handler();
        }
    });
}

void ConnectionControl::exitSession() {
    endCallsBeforeClosing();
    shutDown();
}

// Ends the session but keeps the object ready for another startConnection. The calls end while the
// connection still works, and the timer and fetch are stopped first so that neither starts a new
// attempt.
void ConnectionControl::logOff() {
    cancelAddressListFetch();
    reconnectTimer_.stop();
    reconnectStart_.reset();
    endCallsBeforeClosing();
    connectionState_ = kOffline;
    host_.updateStatusPanel();
    loggedOff_ = true;
    readySince_.reset();
    if (xmpp_ != nullptr) {
        retire();
    }
    // Comes before the contacts are cleared, so the map is still filled while the host handles the
    // sign-off.
    host_.onLoggedOff();
    contacts_.clear();
    if (loginPanel_ != nullptr) {
        loginPanel_->setControlsEnabled(true);
        loginPanel_->showPanel();
    }
    host_.setTrayIcon(kTrayIconOffline);
}

// Slots: connection thread.

void ConnectionControl::onXmppError(int code) {
    post("MainForm::rpcOnXmppError", [this, code] { rpcOnXmppError(code); });
}

void ConnectionControl::onXmppOpenConnection() {
    post("MainForm::rpcOnXmppOpenConnection", [this] { rpcOnXmppOpenConnection(); });
}

void ConnectionControl::onXmppConnect() {
    post("MainForm::rpcOnXmppConnect", [this] { rpcOnXmppConnect(); });
}

void ConnectionControl::onXmppReady() {
    post("MainForm::rpcOnXmppReady", [this] { rpcOnXmppReady(); });
}

void ConnectionControl::onXmppAuthFailed() {
    post("MainForm::rpcOnXmppAuthFailed", [this] { rpcOnXmppAuthFailed(); });
}

void ConnectionControl::onXmppCaptchaRequired() {
    post("MainForm::rpcOnXmppCaptchaRequired", [this] { rpcOnXmppCaptchaRequired(); });
}

void ConnectionControl::onXmppErrorUserCancel() {
    post("MainForm::rpcOnXmppErrorUserCancel", [this] { rpcOnXmppErrorUserCancel(); });
}

// The lambda copies both strings, because the record runs after this call has returned.
void ConnectionControl::onXmppSrvResolved(const String& host, const String& port) {
    post("MainForm::rpcOnXmppSrvResolved", [this, host, port] { rpcOnXmppSrvResolved(host, port); });
}

void ConnectionControl::onXmppOpenConnectionFailed() {
    post("MainForm::rpcOnXmppOpenConnectionFailed", [this] { rpcOnXmppOpenConnectionFailed(); });
}

// Handlers: UI thread.

void ConnectionControl::rpcOnXmppOpenConnection() {
    connectionState_ = kSocketOpen;
    host_.updateStatusPanel();
}

// Only prepares the next attempt; rpcOnXmppError then reads uncountedFailure_ and sets the wait.
// With three saved addresses that all fail, the first two failures are not counted and the next
// address is tried at once; the third empties the list and counts.
void ConnectionControl::rpcOnXmppOpenConnectionFailed() {
    const Settings& settings = *services_.settings;
    const bool ownService = settings.account == kQuorvalen || settings.account == kRegisterQuorvalen;
    uncountedFailure_ = false;
    if (ownService && !currentHost_.isEmpty() && settings.host.isEmpty()) {
        removeIp(currentHost_);
        uncountedFailure_ = !getIpList().empty();
    }
    // Makes connect choose again instead of returning to the address that failed.
    currentHost_ = String();
    currentPort_ = String();
}

// Kept for later reconnects, until an open fails or a new session starts.
void ConnectionControl::rpcOnXmppSrvResolved(const String& host, const String& port) {
    currentHost_ = host;
    currentPort_ = port;
}

void ConnectionControl::rpcOnXmppConnect() {
    if (xmpp_ != nullptr) {
        ownFullJid_ = xmpp_->getFullJid();
        ownBareJid_ = xmpp_->getBareJid();
    }
    connectionState_ = kAuthenticated;
    host_.updateStatusPanel();
    Settings& settings = *services_.settings;
    if (settings.account == kRegisterQuorvalen) {
        settings.account = kQuorvalen;
    }
    settings.firstRun = false;
    saveSettingsNow();
    // Presences of the previous connection no longer hold. The server sends current ones after the
    // initial presence in rpcOnXmppReady, so this has to come earlier.
    setContactsOffline(contacts_);
    host_.onSessionAuthenticated();
}

void ConnectionControl::rpcOnXmppReady() {
    connectionState_ = kReady;
    host_.updateStatusPanel();
    // Starts the period rpcOnXmppError measures: a server that drops sessions soon after sign-in
    // still meets growing waits, as only kStableSession in this state clears the count.
    readySince_ = now();
    if (loginPanel_ != nullptr) {
        loginPanel_->hidePanel();
    }
    if (xmpp_ != nullptr) {
        xmpp_->sendInitialPresence(String());
    }
    host_.onSessionReady();
    // Tested again because the host ran in between, and a shutDown during that call would have set
    // it to null.
    if (xmpp_ != nullptr) {
        xmpp_->requestOwnVCard();
    }
    host_.setTrayIcon(kTrayIconOnline);
}

// The same password would be refused again, so logOff ends the retries. It goes first because it
// also shows the panel the message is put on.
void ConnectionControl::rpcOnXmppAuthFailed() {
    logOff();
    const String text = services_.langString ? services_.langString(kTextWrongPassword) : String();
    if (loginPanel_ != nullptr) {
        loginPanel_->showMessage(text);
    }
    if (services_.dialogs != nullptr) {
        services_.dialogs->errorBox(fillTextPlaceholders(text, services_.settings->username),
                                    services_.langString ? services_.langString(kTextSignIn) : String());
    }
}

void ConnectionControl::rpcOnXmppCaptchaRequired() {
    // The engine cannot show the CAPTCHA the server demands; retrying would only ask again.
    logOff();
    if (loginPanel_ != nullptr) {
        loginPanel_->showMessage(
            u"The server asks for a CAPTCHA, which this program cannot show. Sign in once on the "
            u"provider's web site, then try again.");
    }
}

void ConnectionControl::rpcOnXmppErrorUserCancel() {
    logOff();
}

void ConnectionControl::rpcOnXmppError(int code) {
    // A failure reported after sign-off must not start a reconnect.
    if (loggedOff_) {
        return;
    }
    if (code == FastXmpp::kUntrustedCertificate) {
        // Read now, before askToTrustCertificate signs off and stops the connection it comes from.
        const String fingerprint = xmpp_ != nullptr ? xmpp_->getPeerFingerprint() : String();
        askToTrustCertificate(fingerprint);
        return;
    }
    connectionState_ = kConnecting;
    host_.updateStatusPanel();
    host_.onConnectionLost();
    // Worked out before readySince_ is cleared; a session that never became ready has no start
    // time and counts as a failure.
    const bool stayedReady = readySince_ && now() - *readySince_ >= kStableSession;
    readySince_.reset();
    if (stayedReady) {
        connectAttempts_ = 0;
    } else if (!uncountedFailure_) {
        ++connectAttempts_;
    }
    // An uncounted failure skips the wait but keeps the count: after four failures (40 seconds) it
    // retries at once, and the next counted one waits 60.
    reconnectDelay_ = uncountedFailure_ ? 0 : reconnectDelayFor(connectAttempts_);
    uncountedFailure_ = false;
    if (reconnectDelay_ == 0) {
        connect();
        return;
    }
    reconnectStart_ = now();
    reconnectTimer_.start(this, kReconnectTimer, reconnectDelay_ * 1000, 0);
}

void ConnectionControl::askToTrustCertificate(const String& fingerprint) {
    // Retrying would meet the same certificate for ever: stop and let the user decide.
    logOff();
    const String title = services_.langString ? services_.langString(kTextSignIn) : String();
    if (fingerprint.isEmpty() || services_.dialogs == nullptr) {
        if (loginPanel_ != nullptr) {
            loginPanel_->showMessage(u"The server's certificate could not be verified.");
        }
        return;
    }
    const String question =
        String(u"The server's certificate could not be verified.\n\nSHA-256 fingerprint:\n") + fingerprint +
        u"\n\nTrust this certificate for this account and sign in?";
    if (!services_.dialogs->askYesNo(question, title)) {
        if (loginPanel_ != nullptr) {
            loginPanel_->showMessage(u"The server's certificate could not be verified.");
        }
        return;
    }
    // Stored only after a yes; connectionSettings hands it to the connection startConnection makes
    // next.
    services_.settings->trustedFingerprint = fingerprint;
    saveSettingsNow();
    startConnection();
}

int ConnectionControl::reconnectSecondsLeft() const {
    if (!reconnectTimer_.isRunning() || !reconnectStart_) {
        return 0;
    }
    const auto end = *reconnectStart_ + std::chrono::seconds(reconnectDelay_);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now()).count();
    // Rounds up, so the countdown does not show 0 while time is left: 9001 ms gives 10, 9000 gives
    // 9 and 1 gives 1.
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

void ConnectionControl::onTimer(int number) {
    if (number == kReconnectTimer) {
        // Calls connect, not startConnection, which would reset the attempt count and with it the
        // growing waits.
        connect();
    }
}

}  // namespace quorvalen
