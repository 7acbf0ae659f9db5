/*
 * Builds the services the controller needs, hands them to `MainForm` and takes everything down
 * again in a fixed order. The services are mostly bare pointers to members of this object and
 * callbacks that capture it. Since `form_` is made last, callbacks that need the window or the
 * calls look it up each time and cope with null. Once constructed, the object mainly forwards
 * window commands to `form_`.
 */
#include "ui/views/ProgramMainForm.h"

#include "ui/views/DialpadView.h"
#include "ui/views/ChatView.h"
#include "ui/views/MainWindow.h"
#include "ui/views/MucListView.h"
#include "ui/views/NotificationStack.h"
#include "ui/views/ProgramViewFactory.h"
#include "ui/views/TrayIconResource.h"

#include "ui/dialogs/AccountDialogBoxes.h"
#include "ui/dialogs/ConnectionDialogBoxes.h"
#include "ui/dialogs/ContactDialogBoxes.h"
#include "ui/dialogs/DiscoItemsView.h"
#include "ui/dialogs/FormDialogBoxes.h"
#include "ui/dialogs/MenuDialogBoxes.h"
#include "ui/dialogs/RoomDialogBoxes.h"

#include "app/CallQueue.h"
#include "app/DeviceEventSounds.h"
#include "app/FastXmppConnector.h"
#include "app/MainForm.h"
#include "app/ProgramRestart.h"
#include "app/ServiceEndpoints.h"
#include "app/ServiceSite.h"
#include "app/StartupTables.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "platform/UserIdleTime.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/HtmlView.h"
#include "ui/toolkit/QtTimerSource.h"
#include "ui/toolkit/WindowStack.h"
#include "ui/webview/WebHelperClient.h"

#include <QIcon>
#include <QWidget>

namespace quorvalen {

// The lambdas here are only stored. `form_` is the last member, so calling one from within this
// initializer list would read it before it is constructed; from the constructor's body on it reads
// as null until the controller is made.
ProgramMainForm::ProgramMainForm(const std::function<void(MainFormServices&)>& adjust)
    : queue_(std::make_unique<CallQueue>()),
      timers_(std::make_unique<CommonTimerRegistry>(std::make_unique<QtTimerSource>())),
      connector_(std::make_unique<FastXmppConnector>()),
      connectionDialogs_(std::make_unique<ConnectionDialogBoxes>(nullptr)),
      formDialogs_(std::make_unique<FormDialogBoxes>([this] { return mainWindow(); })),
      // Over the main window, which exists by the time a room is chosen.
      roomDialogs_(std::make_unique<RoomDialogBoxes>([this] { return mainWindow(); })),
      contactDialogs_(std::make_unique<ContactDialogBoxes>([this] { return mainWindow(); })),
      calls_([this]() -> const CallStates* { return form_ != nullptr ? &form_->callStates() : nullptr; }),
      idle_(std::make_unique<UserIdleTime>()) {
    // Pointers put in here are borrowed: this object keeps ownership, so the members behind them
    // must outlive `form_`.
    MainFormServices services;
    services.queue = queue_.get();
    services.timers = timers_.get();
    services.settings = &settings();
    services.loadTables = loadStartupTables;
    services.langString = getLangString;
    services.connector = connector_.get();
    services.connectionDialogs = connectionDialogs_.get();
    services.formDialogs = formDialogs_.get();
    services.roomDialogs = roomDialogs_.get();
    services.contactDialogs = contactDialogs_.get();
    services.makeAffiliationList = [](AffiliationListListener& listener, const String& roomJid, int kind) {
        return std::unique_ptr<AffiliationListView>(std::make_unique<MucListView>(&listener, roomJid, kind));
    };
    services.makeDiscoView = [this](DiscoBrowserListener& listener) -> std::unique_ptr<DiscoBrowserView> {
        auto view = std::make_unique<DiscoItemsView>(listener, [this] {
            // The controller knows its window only by interface, so the cast finds the widget
            // behind it. Without a window the view gets an empty rectangle.
            auto* window = form_ != nullptr ? dynamic_cast<QWidget*>(form_->view()) : nullptr;
            return window != nullptr ? window->frameGeometry() : QRect();
        });
        view->setWindowIcon(iconResource(5052));
        return view;
    };
    // Owned by the main window in Qt's sense, so that it stays above it; the controller deletes it first.
    services.makeDialpad = [this](DialpadViewListener& listener) -> std::unique_ptr<DialpadWindowView> {
        return std::make_unique<DialpadView>(&listener, mainWindow());
    };
    // Must come before the menu dialogs, the view factory and the call engine, which are given
    // these endpoints when they are made below.
    services.endpoints = loadServiceEndpoints();
    accountDialogs_ =
        std::make_unique<AccountDialogBoxes>(settings(), std::function<int()>(), [this] { return mainWindow(); });
    services.accountDialogs = accountDialogs_.get();
    menuDialogs_ = std::make_unique<MenuDialogBoxes>(services.endpoints, [this] { return mainWindow(); });
    services.menuDialogs = menuDialogs_.get();
    services.idleTime = [idle = idle_.get()] { return idle->idleTime(); };
    services.openWebOrMailUrl = [](const String& url) { HtmlView::openWebOrMailUrl(url); };
    useServiceSite(services);
    services.hasWindowStacks = [] { return !WindowStack::all().empty(); };
    services.restartProgram = requestRestart;
    views_ = std::make_unique<ProgramViewFactory>(services.endpoints);
    // A name for the factory object itself, not for `views_`. The lambdas below that capture it
    // stay valid after the constructor returns, for as long as `views_` holds the factory.
    ProgramViewFactory& views = *views_;
    views.setTimers(timers_.get());
    views.setCallStates(&calls_);
    // `videoCallView` returns null while there is no controller, so a picture arriving then is
    // dropped.
    callEngine_ = std::make_unique<ProgramCallEngine>(services.endpoints, [this] { return videoCallView(); });
    services.makeCallManager = [this](CallEvents& events) { return callEngine_->makeManager(events); };
    services.callDeviceFailure = [this](int reason) { return callEngine_->deviceFailure(reason); };
    services.makeChatWindow = [&views](const RosterElementContainer& contact, ChatViewListener& listener) {
        return views.createChatWindow(contact, listener);
    };
    sounds_ = DeviceEventSounds::forProgram();
    services.sounds = sounds_.get();
    webPage_ = std::make_unique<WebHelperClient>(WebHelperClient::programOptions());
    services.webPage = webPage_.get();
    services.makeMainWindow = [&views](MainWindowListener& listener,
                                       LoginPanelListener& panel) -> std::unique_ptr<MainWindowView> {
        // Set before the window is made, so that the factory already has the listener when
        // `MainWindow` is constructed with it.
        views.setLoginPanelListener(&panel);
        return std::make_unique<MainWindow>(listener, views);
    };
    CommonTimerRegistry& timers = *timers_;
    services.makeToastStack = [&timers](NotificationStackListener& listener) -> std::unique_ptr<ToastStackView> {
        return std::make_unique<NotificationStack>(&listener, timers);
    };
    // Runs after every service above is filled in and before the controller sees them, so what it
    // sets wins. Replacing a pointer here does not free the member it pointed to.
    if (adjust) {
        adjust(services);
    }
    // `form_` stays null until the `MainForm` constructor has returned. Anything that constructor
    // triggers therefore still finds no main window, no calls and no video chat view.
    form_ = std::make_unique<MainForm>(services);
    // Chat windows are made from here on: room windows complete nicknames and give occupants their menu.
    views.setJoinedRooms(&form_->rooms());
}

ProgramMainForm::~ProgramMainForm() {
    // `reset` clears the pointer before it deletes the controller, so callbacks run during its
    // destruction see null and not a half-destroyed object. Members not reset here, such as the
    // dialogs and `views_`, go after this body in reverse order of declaration.
    form_.reset();
    // After the controller, whose call manager's sessions used its devices.
    callEngine_.reset();
    // Closing the connection ends the web-page window's process.
    webPage_.reset();
    sounds_.reset();
    // After the controller: its connections, stopped by now, are deleted with the connector.
    connector_.reset();
    timers_.reset();
    queue_.reset();
}

// Takes the first record that has video and a state other than 0, and looks no further. With a
// voice call first and a running video call second, the second decides. The result is null when
// that contact has no chat view, or when the view is not a `ChatView`.
ChatView* ProgramMainForm::videoCallView() const {
    if (form_ == nullptr) {
        return nullptr;
    }
    for (const auto& call : form_->calls().records()) {
        if (call->video && call->state != 0) {
            return dynamic_cast<ChatView*>(form_->chats().findChatView(call->contact.get()));
        }
    }
    return nullptr;
}

QWidget* ProgramMainForm::mainWindow() const {
    // The dialogs are made before the controller and its window.
    return form_ != nullptr ? dynamic_cast<QWidget*>(form_->view()) : nullptr;
}

// These four use `form_` without the null test found in `mainWindow`: it is set when the
// constructor returns and cleared only by the destructor, so they must not be called from
// callbacks that run during either.
bool ProgramMainForm::hasMainWindow() const { return form_->hasMainWindow(); }
void ProgramMainForm::showMainWindow() { form_->showMainWindow(); }
void ProgramMainForm::bringToFront() { form_->bringToFront(); }
void ProgramMainForm::runExitCommand() { form_->runExitCommand(); }

}  // namespace quorvalen
