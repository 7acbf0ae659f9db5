#pragma once

#include "app/AccountRegistration.h"
#include "app/AvatarPhotoWorker.h"
#include "app/ButtonRowsView.h"
#include "app/Calls.h"
#include "app/CallOwner.h"
#include "app/ChatHookTable.h"
#include "app/CommandHooks.h"
#include "app/ChatWindowView.h"
#include "app/ChatRooms.h"
#include "app/ChatWindows.h"
#include "app/ConnectionControl.h"
#include "app/ConnectionHost.h"
#include "app/ContactListListener.h"
#include "app/DialpadWindowView.h"
#include "app/Contacts.h"
#include "app/DiscoBrowser.h"
#include "app/FormEvents.h"
#include "app/LoginPanelView.h"
#include "app/MainFormControl.h"
#include "app/MainFormServices.h"
#include "app/MainFormTimerHooks.h"
#include "app/MainWindowView.h"
#include "app/RelayProbing.h"
#include "app/RosterHost.h"
#include "app/SearchPanelListener.h"
#include "app/ServiceBot.h"
#include "app/SessionHooks.h"
#include "app/StatusPanelView.h"
#include "app/ToastStackView.h"
#include "app/TopPanelListener.h"
#include "app/UpdateCheck.h"
#include "app/WorkerList.h"
#include "base/String.h"
#include "base/XmlDocument.h"
#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/CommonTimerListener.h"
#include "xmpp/FastXmppNullListener.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

class ZConnection;

namespace quorvalen {

class CallManagerPort;
class Calls;
class CallStates;
class ContactListView;
class RosterEvents;
class ChatBlinkTarget;
class XmppConnectionPort;

/// The application controller: owns the main window and the controller's timers, the current XMPP
/// connection's port and the call manager, and receives every event of the window, the tray icon, the
/// engines and the views. Exactly one exists per process, from the entry point's construction to the end of
/// the message loop. Each concern lives in a file of its own (MainForm*.cpp).
///
/// Bases: the timer listener (ticks of its timers), the XMPP listener (the session-state slots go to
/// connection control; the others keep the null body until the concern that handles them is built), the
/// main window's listener (caption drags, moves, close requests, tray clicks), start-up's view of the
/// controller (showing the window, requests of a later start of the program), connection control's host,
/// the login panel's listener, the status panel's listener (the status menu and the message edited in
/// place), the listeners of the toasts, the button rows and the top strip (their commands go to the
/// dispatchers of MainFormCommands.cpp), the chat windows' listener and the chat concern's host (both in
/// MainFormChats.cpp), the dial pad's listener (MainFormDialpad.cpp), and the forms concern's host
/// (MainFormForms.cpp).
///
/// Thread: UI thread for everything but the XMPP listener slots, which the connection's thread calls; they
/// only post to the call queue. Ownership: owns the view and the call manager; the connection is borrowed
/// (the worker list deletes it after its thread ends). Errors: a missing window leaves `hasMainWindow` false,
/// which the entry point reports.
class MainForm : public CommonTimerListener,
                 public FastXmppNullListener,
                 public MainWindowListener,
                 public MainFormControl,
                 public ConnectionHost,
                 public LoginPanelListener,
                 public StatusPanelListener,
                 public NotificationStackListener,
                 public ButtonRowsListener,
                 public TopPanelListener,
                 public ContactListListener,
                 public SearchPanelListener,
                 public ChatViewListener,
                 public ChatHost,
                 public DialpadViewListener,
                 private RosterHost,
                 private RoomHost,
                 private FormHost,
                 private DiscoBrowserHost,
                 private ServiceBotHost,
                 private CallsHost,
                 private RelayProbingHost {
public:
    /// The timer numbers of the controller, in declaration order.
    enum TimerNumber {
        kTimerSaveRect = 121,
        kTimer122 = 122,
        kTimer123 = 123,
        kTimer127 = 127,
        kTimer128 = 128,
        kTimer129 = 129,
        kTimer126 = 126,
        kTimer130 = 130,
        kTimer132 = 132,
    };
    /// Tray icons (group-icon resources): online (and the "on" phase of blinking), offline.
    static constexpr int kTrayIconOnline = 312;
    static constexpr int kTrayIconOffline = 313;
    /// Tray menu commands; a chosen command minus `kTrayMenuAbout` is a `runCommand` index.
    static constexpr int kTrayMenuAbout = 55101;
    static constexpr int kTrayMenuExit = 55102;
    /// `runCommand` indexes handled here.
    static constexpr int kCommandExit = 1;
    /// The title of the web-page window that shows the own service's personal page.
    static constexpr char16_t kPersonalPageTitle[] = u"HALVERMOSS personal page";

    /// Builds the controller and its window without showing it; see the construction order in
    /// MainFormLifecycle.cpp.
    explicit MainForm(const MainFormServices& services);
    ~MainForm() override;
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    MainWindowView* view() const { return view_.get(); }

    // Start-up and later starts of the program.
    bool hasMainWindow() const override { return view_ != nullptr; }
    void showMainWindow() override;
    /// Shows the window raised, also when it was hidden in the notification area.
    void bringToFront() override;
    /// Runs Exit.
    void runExitCommand() override;

    // Session state.
    /// Clears the other concerns' per-session state (connection control calls it at the start of every
    /// sign-in, after clearing its own).
    void resetSession() override;
    int connectionState() const { return connection_->connectionState(); }
    bool loggedOff() const { return connection_->loggedOff(); }
    int connectAttempts() const { return connection_->connectAttempts(); }

    // The current connection.
    ConnectionControl& connectionControl() const { return *connection_; }
    XmppConnectionPort* connection() const { return connection_->connection(); }
    /// The process's shared network object (relays, remote log, probes); null before the first sign-in and
    /// without a connector. Valid until the program ends.
    ZConnection* network() const;
    /// Detaches the controller from the connection, closes it and lets it go (the worker list deletes it):
    /// once this returns, nothing more arrives from its thread. Nothing without a connection.
    void signOff();

    /// The other concerns' share of signing in and off.
    SessionHooks& sessionHooks() { return sessionHooks_; }

    // Connection control's host.
    void updateStatusPanel() override;
    void setTrayIcon(int icon) override;
    void clearSearchText() override;
    void onSessionAuthenticated() override;
    void onSessionReady() override;
    void endAllCalls() override;
    void onConnectionLost() override;
    void onLoggedOff() override;

    // The login panel.
    void onSignInRequested() override;
    void onRegistrationRequested() override;
    void onPasswordRecoveryRequested() override;

    // The connection's session-state events (connection thread), forwarded to connection control.
    void onXmppError(int code) override;
    void onXmppOpenConnection() override;
    void onXmppConnect() override;
    void onXmppReady() override;
    void onXmppAuthFailed() override;
    void onXmppCaptchaRequired(const String& token) override;
    void onXmppErrorUserCancel() override;
    void onXmppSrvResolved(const String& host, const String& port) override;
    void onXmppOpenConnectionFailed() override;

    // Roster, presence and subscription requests (MainFormRoster.cpp): the slots run on the connection's
    // thread and only post; the roster concern handles them on the UI thread.
    void onXmppRoster(XmlElement iq) override;
    void onXmppPresence(XmlElement presence) override;
    void onXmppSubscribe(const String& jid) override;
    void onXmppSharedStatus() override;
    /// Asks for the contact's vCard when its photo is neither here nor asked for; null does nothing.
    void requestVCardIfNeeded(RosterElement* contact) override;
    const ContactMap& contacts() const { return contacts_; }
    /// The main window's contact list; null without a window or list.
    ContactListView* contactListView() const;

    // Commands (MainFormCommands.cpp).
    /// The option-and-menu dispatcher: runs the command 55101 + index (index 0 to 29); 1 (Exit) signs off,
    /// destroys the window and so ends the message loop. Indexes without an action, or outside the table,
    /// do nothing.
    void runCommand(int index);
    /// The contact-command dispatcher (rows, chat windows, the hover card, toasts): the command on that
    /// contact or room. Null does nothing.
    void onContactCommand(RosterElement* contact, int command) override;
    void onNotificationCommand(const RosterElementContainer& contact, int command) override;
    /// A button of the main window's rows or top strip: menus, "Add", the dial pad, "Buy credits", rooms.
    void onMainButton(int command, const Rect& buttonOnScreen) override;
    void onTopPanelButton(ButtonsPanel* panel, const Button& button) override;
    /// Rebuilds both button rows (the balance and "Buy credits" follow the personal page).
    void refreshButtonRows();
    /// The search box's three events: typing (filtered 200 ms later), cleared, Enter (a text there goes to
    /// the add-friends dialog).
    void onSearchTextChanged();
    void onSearchCleared();
    void onSearchEnter();
    // SearchPanelListener: the window's search box.
    void onSearchTextChanged(SearchPanelView*) override { onSearchTextChanged(); }
    void onSearchCleared(SearchPanelView*) override { onSearchCleared(); }
    void onSearchEnter(SearchPanelView*) override { onSearchEnter(); }
    void applySearchFilter();
    /// The add-friends dialog prefilled with the text; the addresses confirmed are added to the roster.
    void addContacts(const String& text);
    /// The top panel's hidden spot: while the login panel is shown, its "Send debug to developers" box is
    /// shown when hidden and hidden when shown.
    void toggleDebugBox();
    /// The targets of commands that other concerns own.
    CommandHooks& commandHooks() { return commandHooks_; }
    /// The short-lived worker threads (address lists, updates, crash upload, probes): a concern enters its
    /// workers here; those that ended are deleted once a minute (timer 130).
    WorkerList& workers() { return workers_; }
    /// The update check that timer 130 runs while signed in, and the restart after an install.
    UpdateCheck& updates() const { return *updates_; }
    /// The stack of toasts; null when the services made none.
    ToastStackView* toasts() const { return toasts_.get(); }
    /// Filled from the service bot's reply; empty until then.
    String personalPageUrl;
    String balanceText;

    // Forms from servers and the password change (MainFormForms.cpp). The slots run on the connection's
    // thread and only post copies; the forms concern handles the password change's events on the UI thread,
    // the discovery browser every other.
    void onXmppRegisterForm(const String& from, XmlElement query) override;
    void onXmppRegisterFormError(const String& from, XmlElement error) override;
    void onXmppRegisterSubmitError(const String& from, XmlElement error) override;
    void onXmppRegisterSubmitOk(const String& from) override;
    FormEvents& forms() const { return *forms_; }

    // Registering an account and recovering a password (MainFormAccounts.cpp). The slots run on the
    // connection's thread and only post copies; the registration concern handles them on the UI thread.
    void onXmppInbandRegistrationQuery(const String& from, XmlElement query) override;
    void onXmppInbandRegistrationQueryError(const String& from, XmlElement error) override;
    void onXmppInbandRegistrationError(const String& from, XmlElement error) override;
    void onXmppInbandRegistrationSuccess(const String& from) override;
    void onXmppInbandPasswordRecoveryQuery(const String& from, XmlElement query) override;
    void onXmppInbandPasswordRecoveryQueryError(const String& from, XmlElement error) override;
    void onXmppInbandPasswordRecoveryError(const String& from, XmlElement error) override;
    void onXmppInbandPasswordRecoverySuccess(const String& from) override;
    AccountRegistration& registration() const { return *registration_; }

    // The discovery browser (MainFormDiscovery.cpp): the discovery, command and search events of the
    // connection, posted as copies, and its commands "Service discovery" and "Credits and services".
    void onXmppDiscoItems(const String& from, Vector<DiscoItem>& items) override;
    void onXmppDiscoItemsError(const String& from, XmlElement error) override;
    void onXmppDiscoInfo(const String& from, Vector<DiscoIdentity>& identities, Vector<String>& features) override;
    void onXmppDiscoInfoError(const String& from, XmlElement error) override;
    void onXmppExecuteCommandResult(const String& from, XmlElement command) override;
    void onXmppExecuteCommandError(const String& from, XmlElement error) override;
    void onXmppSearchForm(const String& from, XmlElement query) override;
    void onXmppSearchFormError(const String& from, XmlElement error) override;
    void onXmppSearchResult(const String& from, XmlElement query) override;
    void onXmppSearchError(const String& from, XmlElement error) override;
    DiscoBrowser& discovery() const { return *disco_; }

    // The service's bot (MainFormBot.cpp): its replies, posted from the connection's thread, and the "#"
    // lines typed into its chat.
    void onXmppHalvermossMessage(const String& body, const String& from) override;
    ServiceBot& serviceBot() const { return *bot_; }
    /// The voice relays' probe passes (MainFormRelays.cpp): a pass starts after new relay lists from the bot
    /// (`commandHooks().startRelayProbe`) and after a call that lost its transport
    /// (`commandHooks().probeRelaysAfterCallFailure`, which the calls concern runs).
    RelayProbing& relays() const { return *relays_; }

    // vCard avatars (MainFormAvatars.cpp). The slots run on the connection's thread, which hands the photo
    // to the photo worker; once it is saved, the rest is posted.
    /// A vCard error changes nothing: the JID stays in `vcardHashes_` (the null listener's slot), as it does
    /// for a vCard without a photo. A photo that was refused (or could not be stored) ends its request, with
    /// the advertised hash counted as fetched, so that the contact's next photo is asked for.
    void onXmppVCard(const String& from, XmlElement vCard) override;
    void rpcOnXmppVCard(const String& from, const XmlDocument& vCard, const String& hash, bool photoRefused);
    /// True while vCards wait for their photos to be saved, before their events are posted (tests wait on it).
    bool savingPhotos() const { return photoWorker_.busy(); }
    /// JID to the photo hash advertised when its vCard was asked for; an entry exists while the request is
    /// unanswered (an error leaves it, so that JID is not asked again in this run).
    std::map<String, String> vcardHashes_;

    // Timers (MainFormTimers.cpp).
    void onTimer(int number) override;
    const CommonTimer& timer(int number) const;
    /// The other concerns' share of the ticks.
    MainFormTimerHooks& timerHooks() { return timerHooks_; }
    /// The search text changed: the list is filtered once it has stood still for 200 ms (timer 122).
    void startSearchFilterTimer();
    /// The web-page window was opened: it is raised 10 ms later (timer 132).
    void raiseWebViewSoon();
    /// Turns a chat window's flashing on or off; the first one to flash starts the blinking (timer 123).
    /// Nothing for null.
    void setChatFlashing(ChatBlinkTarget* view, bool flash);
    /// Every 530 ms while blinking: the flashing chat windows and the tray icon change phase; with none
    /// flashing the blinking stops.
    void blinkTick();
    /// Every second while signed in: five minutes without input switch an available, busy or chatty user
    /// to away (with no text); the first input afterwards puts the saved show and text back.
    void checkIdle();
    /// Stores the window's place when it changed.
    void saveWindowRect();
    bool autoAway() const { return autoAway_; }
    bool blinking() const { return blinking_; }

    // Own status (MainFormStatus.cpp).
    /// What the status panel shows now: the own presence and its menu while signed in, else the
    /// connection's progress (with the reconnect countdown).
    StatusPanelState statusPanelState() const;
    void onStatusCommand(int value, const String& data) override;
    void onStatusMessageEdited(const String& text) override;

    // The main window.
    bool onCaptionDrag(int dx, int dy) override;
    void onMainWindowMoved() override;
    void onMainWindowCloseRequested() override;
    void onTrayIconClicked(bool primary) override;
    /// The tray menu's items: "About...", a separator, "Exit" (language text 45).
    Vector<TrayMenuItem> trayMenuItems() const;

    // Chats (MainFormChats.cpp). The message slots run on the connection's thread and only post.
    ChatWindows& chats() const { return *chats_; }
    /// What the chat windows hand on to the service bot, the rooms and the calls; those concerns fill it.
    ChatHookTable& chatHooks() { return chatHooks_; }
    void onXmppMessage(const String& from, const String& body) override;
    void onXmppComposeMessageStart(const String& from) override;
    void onXmppComposeMessageStop(const String& from) override;
    void onXmppErrorMessage(const String& from, const String& code, const String& text) override;
    void onChatSend(ChatWindowView* view, const String& text) override;
    void onChatClose(ChatWindowView* view) override;
    void onChatActivated(ChatWindowView* view) override;
    void onChatTypingStart(ChatWindowView* view) override;
    void onChatTypingStop(ChatWindowView* view) override;
    void onChatLinkClicked(ChatWindowView* view, const String& url) override;
    XmppConnectionPort* chatConnection() const override { return connection(); }
    bool isSessionReady() const override;
    MainWindowView* chatMainWindow() const override { return view_.get(); }
    String ownFullName() const override { return ownFullName_; }
    /// The own vCard's full name (empty: the status panel shows the bare JID).
    void setOwnFullName(const String& name) { ownFullName_ = name; }
    RosterElement* findOrCreateContact(const String& jid) override;
    /// Shows the contact anew in the contact list, its chat window and its room; null does nothing.
    void refreshContact(RosterElement* element) override;
    void startBlinking() override;
    void hideHoverCard() override;

    // Chat rooms (MainFormRooms.cpp). The slots run on the connection's thread and only post.
    ChatRooms& rooms() const { return *rooms_; }
    void onXmppGroupMessage(const String& from, const String& body, const String& stamp,
                            const String& subject) override;
    void onXmppGroupChatError(const String& from, const String& code, const String& text) override;
    void onXmppGroupChatPresence(XmlElement presence) override;
    void onXmppMucList(const String& from, int affiliation, XmlElement query) override;

    // The dial pad and the web-page window (MainFormDialpad.cpp).
    /// Makes the dial pad on first use and, when it is hidden, places it beside the main window and shows it.
    void showDialPad();
    /// Adds, calls or chats with the number of the controller's own dial pad, or opens the rates page; a
    /// number the service cannot reach does nothing. Another dial pad's commands are ignored.
    void onDialpadCommand(DialpadWindowView* view, int command) override;
    /// Opens the page in the web-page window, blanked first when it showed a page before, 1024 x 650 in the
    /// middle of the primary work area. Only the service's https pages open (`isServicePageUrl`).
    void showWebPage(const String& url, const String& title);
    /// The dial pad; null before its first use.
    DialpadWindowView* dialpad() const { return dialpad_.get(); }

    // Calls (MainFormCalls.cpp). The session IQs go from the connection's thread straight into the engine.
    void onXmppSession(XmlElement iq) override;
    /// Places a voice call to a full JID (the dial pad's numbers at their gateway): the JID's contact, made
    /// outside the roster when missing, gets its chat window shown and the call.
    void startVoiceCallTo(const String& fullJid);
    /// What the windows show of the calls.
    const CallStates& callStates() const;
    Calls& calls() const { return *calls_; }

private:
    CommonTimer& timerRecord(int number);
    /// Timer 123 stops and the blink phase starts over.
    void stopBlinking();
    void placeWindow();
    void makeChats();
    /// Makes the rooms concern (before the chat windows, which read its rooms).
    void makeRooms();
    void startTimers();
    /// Makes the roster concern (after connection control, whose post it uses).
    void makeRosterConcern();
    /// Gives the window's contact list its listener and options and refills it after each queue pass.
    void attachContactList();
    void detachContactList();
    /// The search box reports here, and the search and rename hooks read and write the window's views.
    void attachSearchPanel(ContactListView& list);
    void detachSearchPanel();
    /// Refills the contact list after a pass over the call queue when rows came or went in it.
    void refillAfterPass();

    // RosterHost
    ContactListView* contactList() override { return contactListView(); }
    bool isDraining() const override;
    void clearChatPeerJid(RosterElement* contact) override;
    void chatPeerUnavailable(RosterElement* contact, const String& from) override;
    void updateChatCaption(RosterElement* contact) override;
    void appendChatInfoLine(RosterElement* contact, const String& sentence, uint32_t colour) override;
    void refreshOccupant(RosterElement* contact) override;

    // RoomHost
    XmppConnectionPort* roomConnection() const override { return connection(); }
    ChatWindows& roomChats() override { return *chats_; }
    void addServiceBot() override;
    void requestRelayLists() override;
    /// Opens a page of the own service in the web-page window and asks for the personal page again; only
    /// on an own-service account that has a personal page.
    void openServicePage(const String& url, const String& title);
    // FormHost
    XmppConnectionPort* formConnection() const override { return connection(); }
    LoginPanelView* formLoginPanel() const override;
    void raiseMainWindow() override { bringToFront(); }
    void openPersonalPage(const String& url) override;
    void makeFormsConcern();
    /// The update check, and the crash-report upload when the user lets debug information go out.
    void startServiceWorkers();
    /// Makes the registration concern (after connection control, which it drives) and gives the About,
    /// add-friends and connection-settings commands their dialogs.
    void makeAccountsConcern();
    /// Posts one registration or recovery error to the concern under the handler's name.
    void postRegistrationError(const char* name, const String& from, XmlElement error);
    /// Posts a failed registration request or submission to the password change or the browser.
    void postRegisterError(const char* name, const String& from, XmlElement error);
    // DiscoBrowserHost (with FormHost's raiseMainWindow and openPersonalPage)
    XmppConnectionPort* discoConnection() const override { return connection(); }
    void joinRoomAt(const String& room, const String& host) override;
    void makeDiscoveryConcern();
    void postDiscoError(const String& from, XmlElement error);
    // ServiceBotHost
    XmppConnectionPort* botConnection() const override { return connection(); }
    ZConnection* botNetwork() const override { return network(); }
    void showBotMessage(const String& from, const String& body) override;
    void appendBotLine(const String& text, std::uint32_t colour) override;
    void setPersonalPage(const String& url, const String& balance) override;
    bool takeRosterArrivedFlag() override;
    void requestPersonalPage() override;
    void startRelayProbe() override;
    void makeBotConcern();
    /// Fills the dial-pad and web-page hooks.
    void makeDialpadConcern();
    /// The gateway contact of a number: the known one, else a new one (not in the roster) that can be called.
    RosterElement* gatewayContact(const String& number);
    void addPhoneContact(const String& number);

    /// Makes the calls concern and the call manager reporting to it, and fills the calls' hooks.
    void makeCallsConcern();
    /// Signed in: the calls take the network object and the own JID; signed off: the JID goes.
    void callsSignedIn();
    void callsSignedOff();
    // CallsHost
    RosterElement* findCallContact(const String& jid) override;
    RosterElement* findOrCreateCallContact(const String& jid) override;
    void refreshCallContact(RosterElement* contact) override;
    ChatWindowView* callChatView(RosterElement* contact) override;
    void showCallChatView(RosterElement* contact, bool activate) override;
    void appendCallLine(ChatWindowView& view, const String& text, std::uint32_t colour) override;
    void setCallChatFlashing(ChatBlinkTarget* view, bool flash) override;
    XmppConnectionPort* callConnection() const override;
    bool callConnectionReady() const override;
    // RelayProbingHost (with RoomHost's requestRelayLists)
    ZConnection* relayNetwork() const override { return network(); }
    XmppConnectionPort* relayConnection() const override { return connection(); }
    void makeRelaysConcern();

    void renameContact(RosterElement* contact);
    void removeContact(RosterElement* contact);
    void openFeedbackPage(RosterElement* contact);
    /// Kick, ban, affiliation and role commands on a room occupant.
    void runOccupantCommand(RosterElement* occupant, int command);
    /// Timer 128: the presence to the service's bot and, at most every four hours, its "mypage" command.
    void sendServicePresence();
    std::chrono::milliseconds idleTime() const;
    String lang(int n) const;

    MainFormServices services_;
    CallOwner owner_;
    ContactMap contacts_;
    /// The calls; made with the call manager, and gone after it, whose thread reports here.
    std::unique_ptr<Calls> calls_;
    std::unique_ptr<CallManagerPort> callManager_;
    std::unique_ptr<MainWindowView> view_;

    // Session state.
    bool autoAway_ = false;
    bool rosterArrivedFlag_ = false;
    bool draining_ = false;
    bool blinkPhase_ = false;
    bool blinking_ = false;
    int savedShow_ = 0;
    String savedStatusText_;
    /// Local time in seconds when "mypage" was last asked for; 0 before.
    std::int64_t lastPersonalPageRequest_ = 0;
    MainFormTimerHooks timerHooks_;
    SessionHooks sessionHooks_;

    // The controller's timers, in declaration order (stopped in reverse).
    CommonTimer timer121_;
    CommonTimer timer122_;
    CommonTimer timer123_;
    CommonTimer timer127_;
    CommonTimer timer128_;
    CommonTimer timer129_;
    CommonTimer timer126_;
    CommonTimer timer130_;
    CommonTimer timer132_;

    /// Made after the timers (it borrows record 127) and gone before them.
    std::unique_ptr<ConnectionControl> connection_;
    /// Made after connection control, whose post it uses, and gone before it.
    std::unique_ptr<RosterEvents> roster_;
    /// Made before connection control, whose first session reset reaches it, and gone before it.
    std::unique_ptr<FormEvents> forms_;
    /// Made after connection control, which it drives, and gone before it.
    std::unique_ptr<AccountRegistration> registration_;
    /// Made with the forms concern; its window goes before the main window.
    std::unique_ptr<DiscoBrowser> disco_;
    std::unique_ptr<ServiceBot> bot_;
    std::unique_ptr<RelayProbing> relays_;

    CommandHooks commandHooks_;
    std::unique_ptr<ToastStackView> toasts_;
    std::unique_ptr<UpdateCheck> updates_;

    /// The user's name from the own vCard; empty until it is known.
    String ownFullName_;
    /// Borrowed by the chat windows, so made before them and gone after them.
    ChatHookTable chatHooks_;
    /// The chat rooms; made before the chat windows, gone after them.
    std::unique_ptr<ChatRooms> rooms_;
    /// The chat windows; made before the main window, gone before it.
    std::unique_ptr<ChatWindows> chats_;
    /// Made on the first "Dial pad"; its window goes before the main window.
    std::unique_ptr<DialpadWindowView> dialpad_;
    /// The web-page window showed a page: the next one blanks it first.
    bool webPageOpened_ = false;
    /// Last, so its workers' threads are waited for before anything else of the controller goes.
    WorkerList workers_;
    /// Stores vCard photos off the connection's thread; gone first (its thread too), so no photo's event
    /// is posted after the rest of the controller is gone.
    AvatarPhotoWorker photoWorker_;
};

}  // namespace quorvalen
