#pragma once

#include "app/ChatLines.h"
#include "app/RosterElement.h"
#include "app/ServiceEndpoints.h"
#include "base/String.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace quorvalen {

class AffiliationListListener;
class AffiliationListView;
class CallManagerPort;
class CallQueue;
class ChatViewListener;
class ChatWindowView;
class CommonTimerRegistry;
class CallStates;
class ConnectionDialogs;
class ContactDialogs;
class EventSounds;
class FormDialogs;
class LoginPanelListener;
class MainWindowListener;
class MainWindowView;
class NotificationStackListener;
class RoomDialogs;
class XmppConnector;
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
    /// Makes the main window reporting to the listener, its login panel reporting to the panel listener;
    /// null when no window could be made.
    std::function<std::unique_ptr<MainWindowView>(MainWindowListener& listener, LoginPanelListener& panel)>
        makeMainWindow;
    /// Makes the call manager; empty gives the `NullCallManager`.
    std::function<std::unique_ptr<CallManagerPort>()> makeCallManager;
    /// Makes one connection per sign-in attempt and reaps the retired ones; null: no sign-in can start.
    XmppConnector* connector = nullptr;
    /// The service's names and hosts (`loadServiceEndpoints`).
    ServiceEndpoints endpoints;
    /// Uniform in [0, bound); empty uses the kernel's generator.
    std::function<std::uint32_t(std::uint32_t bound)> randomBelow;
    /// Empty uses steady_clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
    /// How long the user has given no input (keyboard or pointer) to this display; empty: never idle.
    std::function<std::chrono::milliseconds()> idleTime;
    /// The local wall clock in seconds (`currentLocalTime`); empty uses it.
    std::function<std::int64_t()> localTime;
    /// Writes the settings (empty: `saveSettings`).
    std::function<int()> saveSettings;
    /// Makes the stack of toasts reporting to the listener; empty: no toasts are shown.
    std::function<std::unique_ptr<ToastStackView>(NotificationStackListener& listener)> makeToastStack;

    // Chats.
    /// Makes a hidden chat window for the element, reporting to the listener; empty or null: no windows.
    std::function<std::unique_ptr<ChatWindowView>(const RosterElementContainer& contact,
                                                  ChatViewListener& listener)>
        makeChatWindow;
    /// The event sounds; null plays none.
    EventSounds* sounds = nullptr;
    /// Makes a hidden affiliation-list window of a room, reporting to the listener; empty or null: the
    /// affiliation lists the server sends are not shown.
    std::function<std::unique_ptr<AffiliationListView>(AffiliationListListener& listener, const String& roomJid,
                                                       int kind)>
        makeAffiliationList;
    /// Opens an http, https or mailto address of a chat page with the desktop's handler (the program's is the
    /// toolkit's `HtmlView::openWebOrMailUrl`); empty: such links open nothing.
    std::function<void(const String& url)> openWebOrMailUrl;
    /// The chat-line renderers' tables; an empty `skin` takes the program's (`ChatLineServices::program`).
    ChatLineServices chatLines;

    // Dialogs. One entry per family of dialogs, each the controller's view of that family: an abstract class
    // in src/app named `<Family>Dialogs` whose calls run the dialog modally and return what the user chose,
    // implemented in src/ui/dialogs as `<Family>DialogBoxes` and made by `ProgramMainForm`. Controller tests
    // put a scripted fake in. A null entry shows nothing: its commands do nothing, its questions are answered
    // as if cancelled.
    /// The modal boxes of signing in (errors, the certificate question).
    ConnectionDialogs* connectionDialogs = nullptr;
    /// The join-room dialog.
    RoomDialogs* roomDialogs = nullptr;
    /// Forms from servers and the boxes that report their submission.
    FormDialogs* formDialogs = nullptr;
    /// Removing a friend, naming an added phone number.
    ContactDialogs* contactDialogs = nullptr;
};

}  // namespace quorvalen
