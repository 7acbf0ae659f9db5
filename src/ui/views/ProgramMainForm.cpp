#include "ui/views/ProgramMainForm.h"

#include "ui/views/MainViewFactory.h"
#include "ui/views/MainWindow.h"

#include "app/CallQueue.h"
#include "app/MainForm.h"
#include "app/StartupTables.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/QtTimerSource.h"

namespace quorvalen {

ProgramMainForm::ProgramMainForm()
    : queue_(std::make_unique<CallQueue>()),
      timers_(std::make_unique<CommonTimerRegistry>(std::make_unique<QtTimerSource>())),
      views_(std::make_unique<NullMainViewFactory>()) {
    MainFormServices services;
    services.queue = queue_.get();
    services.timers = timers_.get();
    services.settings = &settings();
    services.loadTables = loadStartupTables;
    services.langString = getLangString;
    MainViewFactory& views = *views_;
    services.makeMainWindow = [&views](MainWindowListener& listener) -> std::unique_ptr<MainWindowView> {
        return std::make_unique<MainWindow>(listener, views);
    };
    form_ = std::make_unique<MainForm>(services);
}

ProgramMainForm::~ProgramMainForm() {
    form_.reset();
    timers_.reset();
    queue_.reset();
}

bool ProgramMainForm::hasMainWindow() const { return form_->hasMainWindow(); }
void ProgramMainForm::showMainWindow() { form_->showMainWindow(); }
void ProgramMainForm::bringToFront() { form_->bringToFront(); }
void ProgramMainForm::runExitCommand() { form_->runExitCommand(); }

}  // namespace quorvalen
