#pragma once

#include "app/ChatLines.h"
#include "app/RosterElement.h"
#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "base/Vector.h"
#include "data/ServerAddressList.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorvalen {

class AccountDialogs;
class AffiliationListListener;
class AffiliationListView;
class CallEvents;
class CallManagerPort;
class CallQueue;
class ChatViewListener;
class ChatWindowView;
class CommonTimerRegistry;
class CallStates;
class ConnectionDialogs;
class ContactDialogs;
class DialpadViewListener;
class DialpadWindowView;
class DiscoBrowserListener;
class DiscoBrowserView;
class EventSounds;
class FormDialogs;
class LoginPanelListener;
class MainWindowListener;
class MenuDialogs;
class MainWindowView;
class NotificationStackListener;
class RoomDialogs;
class ToastStackView;
class WebPageView;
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
    /// Makes the call manager reporting to the events (the controller's calls concern); empty or null gives
    /// the `NullCallManager`.
    std::function<std::unique_ptr<CallManagerPort>(CallEvents& events)> makeCallManager;
    /// The sound device or camera behind a call's end reason (or video error) and what went wrong with it;
    /// empty when not known. Empty function: never known.
    std::function<String(int reason)> callDeviceFailure;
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
    /// True while any chat window stack exists (the update's restart waits for none); empty: none does.
    std::function<bool()> hasWindowStacks;
    /// Arranges for the program to start again with "/restart" once this run has ended (the controller runs
    /// Exit right after); empty: no restart.
    std::function<void()> restartProgram;

    // The maker's web service, called on worker threads. The program fills these over `endpoints`
    // (`useServiceSite`); an empty entry does nothing, and an own-service account without addresses then
    // fetches none.
    /// Fetches one address-list URL into out; 0 when a reply was read (`fetchAddressList`).
    std::function<int(const String& url, Vector<QuorvalenIp>& out)> fetchAddressList;
    /// The update check's reply when the site accepted it (`fetchUpdateInfo`).
    std::function<std::optional<String>()> fetchUpdateInfo;
    /// Downloads, checks and runs the installer; true once one ran (`installUpdate`).
    std::function<bool()> installUpdate;
    /// Sends the crashes folder's reports and logs (`uploadCrashReports`); only run while the user lets
    /// debug information go to the developers.
    std::function<void()> uploadCrashReports;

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

    // The web-page window.
    /// The window in which the service's pages open (its process starts on first use); null: none.
    WebPageView* webPage = nullptr;
    /// Makes the dial pad's window (hidden) reporting to the listener, on the first "Dial pad"; empty or null:
    /// "Dial pad" shows nothing.
    std::function<std::unique_ptr<DialpadWindowView>(DialpadViewListener& listener)> makeDialpad;
    /// The server prompt of registration and recovery, and the connection settings.
    AccountDialogs* accountDialogs = nullptr;
    /// About and the pages of adding friends.
    MenuDialogs* menuDialogs = nullptr;
    /// Makes the discovery browser's window (hidden) reporting to the listener, on its first use; empty or
    /// null: "Service discovery" and "Credits and services" show nothing.
    std::function<std::unique_ptr<DiscoBrowserView>(DiscoBrowserListener& listener)> makeDiscoView;
};

}  // namespace quorvalen
