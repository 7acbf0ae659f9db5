// The tray icon's clicks and menu.
#include "app/MainForm.h"

namespace quorvalen {

Vector<TrayMenuItem> MainForm::trayMenuItems() const {
    Vector<TrayMenuItem> items;
    items.push_back(TrayMenuItem{String(u"About..."), kTrayMenuAbout});
    items.push_back(TrayMenuItem{String(), 0});
    items.push_back(TrayMenuItem{services_.langString ? services_.langString(45) : String(u"Exit"), kTrayMenuExit});
    return items;
}

void MainForm::onTrayIconClicked(bool primary) {
    if (view_ == nullptr) {
        return;
    }
    if (primary) {
        // The stacks come first because showWindow raises and activates the main window, which
        // should end up in front of them.
        view_->showWindowStacks();
        view_->showWindow();
        return;
    }
    const int index = view_->showTrayMenu(trayMenuItems()) - kTrayMenuAbout;
    // Only offsets 0 to 29 from the About command reach runCommand, as many as kFirstMenuCommand
    // to kLastMenuCommand span.
    if (index >= 0 && index <= 29) {
        runCommand(index);
    }
}

}  // namespace quorvalen
