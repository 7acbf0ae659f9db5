#pragma once

namespace quorvalen {

/// What start-up needs of the controller it creates: whether its main window exists, showing that window,
/// and the two requests another start of the program can make. Implemented by the main form; start-up owns
/// the object and deletes it after the message loop has ended. UI thread.
class MainFormControl {
public:
    virtual ~MainFormControl() = default;
    /// False when the main window could not be created (start-up then reports error 1004).
    virtual bool hasMainWindow() const = 0;
    /// Shows the main window the first time, after start-up is complete.
    virtual void showMainWindow() = 0;
    /// Another start of the program found this one: bring the main window to the front and show it, also
    /// when it was hidden in the notification area.
    virtual void bringToFront() = 0;
    /// "/install" or "/uninstall" asks this instance to end, or the desktop does (SIGTERM, SIGINT): runs the
    /// Exit command.
    virtual void runExitCommand() = 0;
};

}  // namespace quorvalen
