#pragma once

#include "app/CallOwner.h"
#include "app/Contacts.h"
#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "data/ServerAddressList.h"
#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/CommonTimerListener.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorvalen {

class CallQueue;
class CommonTimerRegistry;
class ConnectionDialogs;
class ConnectionHost;
class FastXmppListener;
class LoginPanelView;
class WorkerList;
class XmppConnectionPort;
class XmppConnector;
struct Settings;
struct XmppConnectionSettings;

/// What connection control is given to work with (borrowed; each must outlive the concern).
struct ConnectionServices {
    CallQueue* queue = nullptr;
    CommonTimerRegistry* timers = nullptr;
    Settings* settings = nullptr;
    /// The user-visible text n of the language table.
    std::function<String(int n)> langString;
    /// Uniform in [0, bound); empty uses the kernel's generator.
    std::function<uint32_t(uint32_t bound)> randomBelow;
    /// empty uses steady_clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
    ServiceEndpoints endpoints;
    XmppConnector* connector = nullptr;
    ConnectionDialogs* dialogs = nullptr;
    /// Fetches one of the own service's address-list URLs into out (`fetchAddressList` of
    /// AddressListFetch.h in the program); 0 when a reply was read. Called on the address-list worker's
    /// thread. Empty, or no worker list: no fetch can start, which counts like a fetch that found none.
    std::function<int(const String& url, Vector<QuorvalenIp>& out)> fetchAddressList;
    /// Where the address-list worker runs (the controller's list).
    WorkerList* workers = nullptr;
    /// Writes the settings (empty: `saveSettings`).
    std::function<int()> saveSettings;
    /// This installation, for the connection's resource.
    String programVersion;
    String machineId;
};

/// Connection control: chooses the server, makes one connection per attempt, follows it through its
/// session-state events, reconnects with a growing delay after failures and logs off on request.
///
/// Reconnect rule: every connection that ends before it stayed ready for `kStableSession` counts as one
/// failed attempt, and the delay grows with the count (0, 0, 10, 20, 40, 60, 120, 180, 300, 600, then 900
/// seconds); a connection that stayed ready that long resets the count. Only a socket that could not be
/// opened to one of the own service's addresses, with other addresses left, is retried at once uncounted.
///
/// Thread: the `onXmpp*` slots run on the connection's thread (the controller's listener forwards them) and
/// only post to the call queue; everything else runs on the UI thread. Events of a connection that was
/// replaced or closed meanwhile are dropped, also those already queued. Ownership: borrows its services,
/// host, contacts and listener; connections belong to the connector.
class ConnectionControl : public CommonTimerListener {
public:
    static constexpr int kReconnectTimer = 127;
    static constexpr std::chrono::seconds kStableSession{60};
    static constexpr int kTrayIconOnline = 312;
    static constexpr int kTrayIconOffline = 313;
    /// How long the last writes of a connection being closed (the calls' terminates, the unavailable
    /// presence and the stream's end) may wait, together, for a server that stopped reading.
    static constexpr std::chrono::milliseconds kClosingWrites{2000};

    /// Connection states.
    enum State { kOffline = -1, kConnecting = 0, kSocketOpen = 2, kAuthenticated = 3, kReady = 4 };

    /// Seconds to wait before the next attempt after `attempts` counted failures.
    static int reconnectDelayFor(int attempts);

    /// `listener` is what every new connection reports to (the controller, which forwards its slots here);
    /// `reconnectTimer` is the controller's timer record 127, whose ticks this object takes.
    ConnectionControl(const ConnectionServices& services, ConnectionHost& host, ContactMap& contacts,
                      FastXmppListener& listener, CommonTimer& reconnectTimer);
    ~ConnectionControl() override;
    ConnectionControl(const ConnectionControl&) = delete;
    ConnectionControl& operator=(const ConnectionControl&) = delete;

    /// The login panel, once the window has it (may stay null in tests of other concerns).
    void setLoginPanel(LoginPanelView* panel) { loginPanel_ = panel; }

    /// Begins a sign-in from scratch (Sign In, start-up with a saved account, registration steps).
    void startConnection();
    /// Chooses the server and starts a connection; also the reconnect timer's tick. An own-service account
    /// without any known address starts the address-list worker instead.
    void connect();
    /// The address-list worker's report ("MainForm::rpcConnect"), on the UI thread: the addresses each URL
    /// gave, in URL order (URLs that failed or named none left out). Each list that brings something new is
    /// merged into the stored address list; then, with any address known, `connect` runs, otherwise the
    /// attempt counts as failed and waits by the table. A report of a fetch that was replaced or cancelled
    /// (a new sign-in, log-off) is dropped.
    void onAddressListFetched(std::uint64_t fetch, const Vector<Vector<QuorvalenIp>>& found);
    /// Retires the current connection and starts a new one.
    void createConnection();
    /// Ends the session and returns to the login panel. Every call ends first, its terminate written to the
    /// stream before the stream closes.
    void logOff();
    /// The program's Exit: every call ends as at log-off, then `shutDown`.
    void exitSession();
    /// The program is ending: stops the reconnect wait and detaches and closes the connection, touching no
    /// view (they may be going already). Nothing arrives from the connection afterwards.
    void shutDown();
    /// The Sign In of the login panel: leaves registration and recovery modes, then `startConnection`.
    void signIn();

    // Listener slots, called on the connection's thread; each posts its handler.
    void onXmppError(int code);
    void onXmppOpenConnection();
    void onXmppConnect();
    void onXmppReady();
    void onXmppAuthFailed();
    void onXmppCaptchaRequired();
    void onXmppErrorUserCancel();
    void onXmppSrvResolved(const String& host, const String& port);
    void onXmppOpenConnectionFailed();

    // Their handlers, on the UI thread.
    void rpcOnXmppError(int code);
    void rpcOnXmppOpenConnection();
    void rpcOnXmppConnect();
    void rpcOnXmppReady();
    void rpcOnXmppAuthFailed();
    void rpcOnXmppCaptchaRequired();
    void rpcOnXmppErrorUserCancel();
    void rpcOnXmppSrvResolved(const String& host, const String& port);
    void rpcOnXmppOpenConnectionFailed();

    void onTimer(int number) override;

    /// Any thread. Queues the handler for the UI thread under the log name; it is dropped unrun when the
    /// current connection is retired before it runs (the other concerns post their events through here).
    void post(const char* name, std::function<void()> handler);

    /// Clears this concern's per-session state and then the host's.
    void resetSession();

    // State read by the other concerns.
    int connectionState() const { return connectionState_; }
    bool loggedOff() const { return loggedOff_; }
    int connectAttempts() const { return connectAttempts_; }
    int reconnectDelay() const { return reconnectDelay_; }
    /// Seconds left of a reconnect wait (rounded up); 0 when none runs.
    int reconnectSecondsLeft() const;
    bool reconnectPending() const { return reconnectTimer_.isRunning(); }
    /// A reconnect wait is counting down: scheduled, and its attempt has not started yet.
    bool reconnectCountingDown() const { return reconnectStart_.has_value(); }
    bool isGoogleTalk() const { return googleTalk_; }
    XmppConnectionPort* connection() const { return xmpp_; }
    const String& ownFullJid() const { return ownFullJid_; }
    const String& ownBareJid() const { return ownBareJid_; }
    const String& currentServerHost() const { return currentHost_; }
    const String& currentServerPort() const { return currentPort_; }
    const ServiceEndpoints& endpoints() const { return services_.endpoints; }

    /// Set once the first roster of a sign-in arrived (the once-per-sign-in work of the roster concern); the
    /// roster itself is asked for on every connection.
    bool rosterLoaded = false;
    /// Addresses the address-list worker found, stored as the list on the next `connect`.
    Vector<QuorvalenIp> fetchedAddresses;
    // Registration and recovery modes (set by the registration flows, cleared by Sign In).
    bool registrationRequested = false;
    bool recoveryRequested = false;
    String registrationFormPayload;

private:
    std::chrono::steady_clock::time_point now() const;
    XmppConnectionSettings connectionSettings() const;
    /// Detaches the connection and closes it, its closing writes bounded by `kClosingWrites`; records of it
    /// still queued are dropped.
    void retire();
    /// Ends every call, each terminate written to the current connection, its writes bounded from here on
    /// by `kClosingWrites`: the caller closes the connection next.
    void endCallsBeforeClosing();
    void askToTrustCertificate(const String& fingerprint);
    void saveSettingsNow();
    /// Starts the address-list worker over a copy of the URL list; false when none could start.
    bool startAddressListWorker();
    /// Drops the report of the running address-list fetch and stops it before its next URL.
    void cancelAddressListFetch();

    ConnectionServices services_;
    ConnectionHost& host_;
    ContactMap& contacts_;
    FastXmppListener& listener_;
    LoginPanelView* loginPanel_ = nullptr;
    CallOwner owner_;

    XmppConnectionPort* xmpp_ = nullptr;
    /// Which connection the queued records belong to; raised whenever one is retired.
    std::atomic<std::uint64_t> generation_{0};
    int connectionState_ = kOffline;
    bool loggedOff_ = false;
    bool googleTalk_ = false;
    int connectAttempts_ = 0;
    int reconnectDelay_ = 0;
    std::optional<std::chrono::steady_clock::time_point> reconnectStart_;
    /// When the current connection became ready; empty while it is not.
    std::optional<std::chrono::steady_clock::time_point> readySince_;
    /// The last socket-open failure left other own-service addresses to try.
    bool uncountedFailure_ = false;
    /// The address-list fetch whose report is awaited (raised by each start and cancel), and the flag that
    /// stops its worker before the next URL.
    std::uint64_t addressFetch_ = 0;
    std::shared_ptr<std::atomic<bool>> addressFetchStop_;
    String currentHost_;
    String currentPort_;
    String ownFullJid_;
    String ownBareJid_;
    CommonTimer& reconnectTimer_;
};

}  // namespace quorvalen
