#pragma once

#include "ui/views/ProgramCallEngine.h"

#include "app/CallStates.h"
#include "app/MainFormControl.h"

#include <functional>
#include <memory>

class QWidget;

namespace quorvalen {

class AccountDialogBoxes;
class CallQueue;
class ChatView;
class CommonTimerRegistry;
class EventSounds;
class ConnectionDialogBoxes;
class ContactDialogBoxes;
class FormDialogBoxes;
class RoomDialogBoxes;
class FastXmppConnector;
class MainForm;
class MenuDialogBoxes;
struct MainFormServices;
class ProgramViewFactory;
class UserIdleTime;
class WebHelperClient;

/// The program's controller with what it runs on: the call queue, the timer registry on Qt's timers, the
/// connector of the XMPP engine, the connection, form, room, account and menu dialogs, the user's idle time,
/// the event sounds, the factory of the views, the web-page window (its process starts on first use) and the
/// main window itself. Start-up creates it once the data folder is ready and deletes it after the message
/// loop; the controller goes first, then the timers, then the queue.
///
/// Thread: UI thread, after the application object exists.
class ProgramMainForm : public MainFormControl {
public:
    /// adjust, when given, may change the services before the controller is made (tests put recording
    /// sounds and toasts in).
    explicit ProgramMainForm(const std::function<void(MainFormServices&)>& adjust = {});
    ~ProgramMainForm() override;

    bool hasMainWindow() const override;
    void showMainWindow() override;
    void bringToFront() override;
    void runExitCommand() override;

    MainForm& mainForm() const { return *form_; }

private:
    /// The main window once the controller made it; null before.
    QWidget* mainWindow() const;
    /// The chat window of the video call now, or null.
    ChatView* videoCallView() const;

    std::unique_ptr<CallQueue> queue_;
    std::unique_ptr<CommonTimerRegistry> timers_;
    std::unique_ptr<FastXmppConnector> connector_;
    std::unique_ptr<ConnectionDialogBoxes> connectionDialogs_;
    std::unique_ptr<FormDialogBoxes> formDialogs_;
    std::unique_ptr<RoomDialogBoxes> roomDialogs_;
    std::unique_ptr<ContactDialogBoxes> contactDialogs_;
    /// The controller's calls, for the views (none until the controller exists).
    ForwardedCallStates calls_;
    std::unique_ptr<ProgramCallEngine> callEngine_;
    std::unique_ptr<AccountDialogBoxes> accountDialogs_;
    std::unique_ptr<MenuDialogBoxes> menuDialogs_;
    std::unique_ptr<UserIdleTime> idle_;
    std::unique_ptr<ProgramViewFactory> views_;
    std::unique_ptr<EventSounds> sounds_;
    std::unique_ptr<WebHelperClient> webPage_;
    std::unique_ptr<MainForm> form_;
};

}  // namespace quorvalen
