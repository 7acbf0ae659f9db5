// Construction and destruction of the controller.
#include "app/MainForm.h"

#include "app/CallManagerPort.h"
#include "app/Calls.h"
#include "app/ContactDialogs.h"
#include "app/LoginPanelView.h"
#include "app/MainWindowGeometry.h"
#include "app/RosterEvents.h"
#include "app/WebPageView.h"
#include "app/XmppConnector.h"
#include "base/ProgramInfo.h"
#include "data/Settings.h"

namespace quorvalen {

MainForm::MainForm(const MainFormServices& services)
    : services_(services),
      timer121_(*services.timers),
      timer122_(*services.timers),
      timer123_(*services.timers),
      timer127_(*services.timers),
      timer128_(*services.timers),
      timer129_(*services.timers),
      timer126_(*services.timers),
      timer130_(*services.timers),
      timer132_(*services.timers) {
    if (services_.loadTables) {
        services_.loadTables();
    }
    // After the settings are loaded: whether crash reports may go out is one of them.
    startServiceWorkers();
    makeFormsConcern();
    makeDiscoveryConcern();
    makeBotConcern();
    makeRelaysConcern();
    ConnectionServices connection;
    connection.queue = services_.queue;
    connection.timers = services_.timers;
    connection.settings = services_.settings;
    connection.langString = services_.langString;
    connection.randomBelow = services_.randomBelow;
    connection.clock = services_.clock;
    connection.endpoints = services_.endpoints;
    connection.connector = services_.connector;
    connection.dialogs = services_.connectionDialogs;
    connection.fetchAddressList = services_.fetchAddressList;
    connection.workers = &workers_;
    connection.programVersion = programVersion();
    connection.machineId = machineId();
    connection_ = std::make_unique<ConnectionControl>(connection, *this, contacts_, *this, timer127_);
    connection_->resetSession();
    makeRosterConcern();
    makeAccountsConcern();
    if (services_.makeToastStack) {
        toasts_ = services_.makeToastStack(*this);
    }
    timerHooks_.applySearchFilter = [this] { applySearchFilter(); };
    timerHooks_.reapWorkers = [this] { workers_.reapWorkers(); };
    if (ContactDialogs* dialogs = services_.contactDialogs) {
        commandHooks_.showRemoveFriend = [dialogs](const String& text) { return dialogs->removeFriend(text); };
    }
    if (WebPageView* page = services_.webPage) {
        timerHooks_.raiseWebView = [page] { page->raise(); };
    }
    makeRooms();
    makeChats();
    makeDialpadConcern();
    makeCallsConcern();

    if (services_.makeMainWindow) {
        view_ = services_.makeMainWindow(*this, *this);
    }
    if (view_ == nullptr) {
        return;
    }
    attachContactList();
    placeWindow();
    if (ButtonRowsView* rows = view_->buttonRows()) {
        rows->setListener(this);
    }
    view_->setTopPanelListener(this);
    refreshButtonRows();
    if (StatusPanelView* panel = view_->statusPanel()) {
        panel->setListener(this);
    }
    updateStatusPanel();
    view_->setFace(MainWindowView::Face::LoggedOff);
    view_->setTrayIcon(kTrayIconOffline, String(u"Quorvalen"));
    connection_->setLoginPanel(view_->loginPanel());
    startTimers();
    // A remembered account signs in at once.
    const Settings& settings = *services_.settings;
    if (services_.connector != nullptr && !settings.username.isEmpty() && !settings.password.isEmpty() &&
        settings.rememberPassword) {
        connection_->startConnection();
    }
}

MainForm::~MainForm() {
    // The engines' threads go first: once the connection has a null listener and the call manager has
    // stopped, nothing can call into this object while the rest of it is torn down.
    signOff();
    callManager_->stop();
    detachContactList();
    roster_.reset();
    registration_.reset();
    connection_.reset();

    if (view_ != nullptr) {
        if (ButtonRowsView* rows = view_->buttonRows()) {
            rows->setListener(nullptr);
        }
        view_->setTopPanelListener(nullptr);
        view_->removeTrayIcon();
    }
    // The browser's window and the dial pad are top-level windows of their own; they go before the main window.
    disco_.reset();
    dialpad_.reset();
    // The windows go before the pointer to their concern is cleared: `reset` clears it first, and anything
    // reaching the concern through it while its windows went would find it null.
    chats_->destroyAll();
    chats_.reset();
    // After the chat windows, which read the rooms.
    rooms_.reset();
    // After the chat windows, which may hold toasts of theirs.
    toasts_.reset();
    view_.reset();

    timer132_.stop();
    timer130_.stop();
    timer126_.stop();
    timer129_.stop();
    timer128_.stop();
    timer127_.stop();
    timer123_.stop();
    timer122_.stop();
    timer121_.stop();
    callManager_.reset();
    // Records still queued for this object are dropped unrun when `owner_` goes.
}

void MainForm::startServiceWorkers() {
    // Crash reports and logs tell about the user's machine: they go to the developers only with the
    // user's "Send debug to developers".
    if (services_.uploadCrashReports && services_.settings->syslogDebugX) {
        workers_.startWorker(services_.uploadCrashReports);
    }
    UpdateCheckServices update;
    update.queue = services_.queue;
    update.workers = &workers_;
    update.settings = services_.settings;
    update.idleTime = services_.idleTime;
    update.localTime = services_.localTime;
    update.saveSettings = services_.saveSettings;
    update.hasWindowStacks = services_.hasWindowStacks;
    update.restartProgram = services_.restartProgram;
    update.exitProgram = [this] { runCommand(kCommandExit); };
    update.fetchUpdateInfo = services_.fetchUpdateInfo;
    update.installUpdate = services_.installUpdate;
    updates_ = std::make_unique<UpdateCheck>(update);
    timerHooks_.checkForUpdate = [this] { updates_->check(); };
}

void MainForm::placeWindow() {
    WindowRect& saved = services_.settings->mainWindowRect;
    const Rect rect = chooseMainWindowRect(saved, view_->workAreaAt(saved.left, saved.top), view_->primaryWorkArea());
    saved = WindowRect{rect.left, rect.top, rect.right, rect.bottom};
    view_->setWindowRect(rect);
}

void MainForm::startTimers() {
    timer126_.start(this, kTimer126, 0, 1000);
    timer130_.start(this, kTimer130, 0, 60000);
    timer128_.start(this, kTimer128, 0, 900000);
    timer129_.start(this, kTimer129, 0, 90000);
}

CommonTimer& MainForm::timerRecord(int number) {
    switch (number) {
    case kTimer122: return timer122_;
    case kTimer123: return timer123_;
    case kTimer127: return timer127_;
    case kTimer128: return timer128_;
    case kTimer129: return timer129_;
    case kTimer126: return timer126_;
    case kTimer130: return timer130_;
    case kTimer132: return timer132_;
    default: return timer121_;
    }
}

const CommonTimer& MainForm::timer(int number) const { return const_cast<MainForm*>(this)->timerRecord(number); }

}  // namespace quorvalen
