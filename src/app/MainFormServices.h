#pragma once

#include "base/String.h"

#include <functional>
#include <memory>

namespace quorvalen {

class CallManagerPort;
class CallQueue;
class CommonTimerRegistry;
class MainWindowListener;
class MainWindowView;
struct Settings;

/// What the controller is given to work with. The entry point makes the real set (`makeProgramServices`);
/// tests fill it with fakes. Later concerns add their services here.
///
/// Ownership: the pointers are borrowed and must outlive the controller; the queue in particular exists
/// before the controller (and so before the call manager's thread) and goes after it.
struct MainFormServices {
    CallQueue* queue = nullptr;
    CommonTimerRegistry* timers = nullptr;
    Settings* settings = nullptr;
    /// Loads the settings, language, image and skin tables and the stored lists (the real loader is
    /// `loadStartupTables`); empty loads nothing.
    std::function<void()> loadTables;
    /// The user-visible text n of the language table.
    std::function<String(int n)> langString;
    /// Makes the main window reporting to the listener; null when no window could be made.
    std::function<std::unique_ptr<MainWindowView>(MainWindowListener& listener)> makeMainWindow;
    /// Makes the call manager; empty gives the `NullCallManager`.
    std::function<std::unique_ptr<CallManagerPort>()> makeCallManager;
};

}  // namespace quorvalen
