// The main window's logic: edge snapping of title-bar drags, moves and close requests.
#include "app/MainForm.h"

#include "app/MainWindowGeometry.h"

namespace quorvalen {

bool MainForm::onCaptionDrag(int dx, int dy) {
    if (view_ == nullptr) {
        return false;
    }
    const Rect window = view_->windowRect();
    snapCaptionDrag(window, view_->workAreaAt(window.left, window.top), dx, dy);
    if (dx != 0 || dy != 0) {
        view_->setWindowRect(window.moved(dx, dy));
    }
    // The window has been moved here; the caption must not move it a second time.
    return false;
}

void MainForm::onMainWindowMoved() {
    // The place is saved once the window has stood still for a second.
    timer121_.start(this, kTimerSaveRect, 1000, 0);
}

void MainForm::onMainWindowCloseRequested() {
    if (view_ == nullptr) {
        return;
    }
    // Closing only hides the window while the tray icon can bring it back; without a notification area a
    // hidden window could be found again only by starting the program a second time.
    if (view_->isTrayIconShown()) {
        view_->hideWindow();
    } else {
        view_->minimizeWindow();
    }
}

}  // namespace quorvalen
