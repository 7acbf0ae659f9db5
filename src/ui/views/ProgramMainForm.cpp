#include "ui/views/ProgramMainForm.h"

#include "ui/views/MainWindow.h"
#include "ui/views/NotificationStack.h"
#include "ui/views/ProgramViewFactory.h"
#include "ui/views/TrayIconResource.h"

#include "ui/dialogs/ConnectionDialogBoxes.h"
#include "ui/dialogs/DiscoItemsView.h"
#include "ui/dialogs/FormDialogBoxes.h"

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

#include <QIcon>
#include <QWidget>

namespace quorvalen {

ProgramMainForm::ProgramMainForm(const std::function<void(MainFormServices&)>& adjust)
    : queue_(std::make_unique<CallQueue>()),
      timers_(std::make_unique<CommonTimerRegistry>(std::make_unique<QtTimerSource>())),
      connector_(std::make_unique<FastXmppConnector>()),
      connectionDialogs_(std::make_unique<ConnectionDialogBoxes>(nullptr)),
      formDialogs_(std::make_unique<FormDialogBoxes>([this] {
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
    services.makeDiscoView = [this](DiscoBrowserListener& listener) -> std::unique_ptr<DiscoBrowserView> {
        auto view = std::make_unique<DiscoItemsView>(listener, [this] {
            auto* window = form_ != nullptr ? dynamic_cast<QWidget*>(form_->view()) : nullptr;
            return window != nullptr ? window->frameGeometry() : QRect();
        });
        view->setWindowIcon(iconResource(5052));
        return view;
    };
    services.endpoints = loadServiceEndpoints();
    services.idleTime = [idle = idle_.get()] { return idle->idleTime(); };
    services.openWebOrMailUrl = [](const String& url) { HtmlView::openWebOrMailUrl(url); };
    views_ = std::make_unique<ProgramViewFactory>(services.endpoints);
    ProgramViewFactory& views = *views_;
    views.setTimers(timers_.get());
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
