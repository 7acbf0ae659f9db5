// Commands and messages from newer instances of the program.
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

void MainForm::onInstanceMessage(const String& message) {
    if (message == String(u"exit")) {
        runCommand(kCommandExit);
    } else if (message == String(u"show") && view_ != nullptr) {
        view_->showWindow();
    }
}

}  // namespace quorvalen
