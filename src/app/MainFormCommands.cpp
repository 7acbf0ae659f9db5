// Commands, and what start-up and later starts of the program ask of the controller.
#include "app/MainForm.h"

namespace quorvalen {

void MainForm::runCommand(int index) {
    switch (index) {
    case kCommandExit:
        signOff();
        if (view_ != nullptr) {
            view_->removeTrayIcon();
            view_->destroyWindow();
        }
        break;
    default:
        // Seam: the other commands come with the main menu's dispatcher.
        break;
    }
}

void MainForm::showMainWindow() {
    if (view_ != nullptr) {
        view_->showWindow();
    }
}

void MainForm::bringToFront() { showMainWindow(); }

void MainForm::runExitCommand() { runCommand(kCommandExit); }

}  // namespace quorvalen
