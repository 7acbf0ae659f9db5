#include "ui/views/ProgramMainForm.h"

#include "ui/views/MainWindow.h"
#include "ui/views/MucListView.h"
#include "ui/views/NotificationStack.h"
#include "ui/views/ProgramViewFactory.h"

#include "ui/dialogs/ConnectionDialogBoxes.h"
#include "ui/dialogs/ContactDialogBoxes.h"
#include "ui/dialogs/FormDialogBoxes.h"
#include "ui/dialogs/RoomDialogBoxes.h"

#include "app/CallQueue.h"
#include "app/DeviceEventSounds.h"
#include "app/FastXmppConnector.h"
#include "app/MainForm.h"
#include "app/ServiceEndpoints.h"
#include "app/StartupTables.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "platform/UserIdleTime.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/HtmlView.h"
#include "ui/toolkit/QtTimerSource.h"

namespace quorvalen {

ProgramMainForm::ProgramMainForm(const std::function<void(MainFormServices&)>& adjust)
    : queue_(std::make_unique<CallQueue>()),
      timers_(std::make_unique<CommonTimerRegistry>(std::make_unique<QtTimerSource>())),
      connector_(std::make_unique<FastXmppConnector>()),
      connectionDialogs_(std::make_unique<ConnectionDialogBoxes>(nullptr)),
      formDialogs_(std::make_unique<FormDialogBoxes>([this] {
          return form_ != nullptr ? dynamic_cast<QWidget*>(form_->view()) : nullptr;
      })),
      // Over the main window, which exists by the time a room is chosen.
      roomDialogs_(std::make_unique<RoomDialogBoxes>([this]() -> QWidget* {
          return form_ != nullptr ? dynamic_cast<QWidget*>(form_->view()) : nullptr;
      })),
      contactDialogs_(std::make_unique<ContactDialogBoxes>([this]() -> QWidget* {
          return form_ != nullptr ? dynamic_cast<QWidget*>(form_->view()) : nullptr;
      })),
      idle_(std::make_unique<UserIdleTime>()) {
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
    services.endpoints = loadServiceEndpoints();
    services.idleTime = [idle = idle_.get()] { return idle->idleTime(); };
    services.openWebOrMailUrl = [](const String& url) { HtmlView::openWebOrMailUrl(url); };
    views_ = std::make_unique<ProgramViewFactory>(services.endpoints);
    ProgramViewFactory& views = *views_;
    views.setTimers(timers_.get());
    // The calls' own records come with the calls; until then no contact is in a call.
    views.setCallStates(&noCalls_);
    services.makeChatWindow = [&views](const RosterElementContainer& contact, ChatViewListener& listener) {
        return views.createChatWindow(contact, listener);
    };
    sounds_ = DeviceEventSounds::forProgram();
    services.sounds = sounds_.get();
    services.makeMainWindow = [&views](MainWindowListener& listener,
                                       LoginPanelListener& panel) -> std::unique_ptr<MainWindowView> {
        views.setLoginPanelListener(&panel);
        return std::make_unique<MainWindow>(listener, views);
    };
    CommonTimerRegistry& timers = *timers_;
    services.makeToastStack = [&timers](NotificationStackListener& listener) -> std::unique_ptr<ToastStackView> {
        return std::make_unique<NotificationStack>(&listener, timers);
    };
    if (adjust) {
        adjust(services);
    }
    form_ = std::make_unique<MainForm>(services);
    // Chat windows are made from here on: room windows complete nicknames and give occupants their menu.
    views.setJoinedRooms(&form_->rooms());
}

ProgramMainForm::~ProgramMainForm() {
    form_.reset();
    sounds_.reset();
    // After the controller: its connections, stopped by now, are deleted with the connector.
    connector_.reset();
    timers_.reset();
    queue_.reset();
}

bool ProgramMainForm::hasMainWindow() const { return form_->hasMainWindow(); }
void ProgramMainForm::showMainWindow() { form_->showMainWindow(); }
void ProgramMainForm::bringToFront() { form_->bringToFront(); }
void ProgramMainForm::runExitCommand() { form_->runExitCommand(); }

}  // namespace quorvalen
