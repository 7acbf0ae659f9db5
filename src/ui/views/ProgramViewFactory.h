#pragma once

#include "app/ServiceEndpoints.h"
#include "ui/views/MainViewFactory.h"

namespace quorvalen {

class CallStates;
class CommonTimerRegistry;
class JoinedRooms;
class LoginPanelListener;

/// The views the program makes: the login panel on its main window, on the program's settings, language
/// table and service endpoints, the top strip, the status panel, the contact list and the chat windows; the
/// other places stay empty until their views are built.
///
/// Thread: UI thread. Ownership: the listener, the timer registry and the rooms are borrowed and must be set
/// (`setLoginPanelListener`, `setTimers`, `setJoinedRooms`) before a view that needs them is asked for; the
/// Qt parent owns the views made on the main window, the caller the chat windows.
class ProgramViewFactory : public NullMainViewFactory {
public:
    explicit ProgramViewFactory(ServiceEndpoints endpoints) : endpoints_(std::move(endpoints)) {}

    void setLoginPanelListener(LoginPanelListener* listener) { listener_ = listener; }
    void setTimers(CommonTimerRegistry* timers) { timers_ = timers; }
    void setJoinedRooms(const JoinedRooms* rooms) { rooms_ = rooms; }
    /// The contacts' calls for the chat windows' rows and the hover card; null: no calls.
    void setCallStates(const CallStates* calls) { calls_ = calls; }
    /// A `LoginPanel`; null while no listener is set.
    QWidget* createLoginPanel(QWidget* parent) override;
    /// A `TopPanel` without a listener (the controller sets it through the window).
    QWidget* createTopPanel(QWidget* parent) override;
    /// A `StatusPanel` without a listener (the controller sets it through the window).
    QWidget* createStatusPanel(QWidget* parent) override;
    /// A `SearchPanel`; the controller gives it its listener.
    QWidget* createSearchPanel(QWidget* parent) override;
    /// A `ContactList` (with its hover card when a timer registry is set); the controller gives it its
    /// listener.
    QWidget* createContactList(QWidget* parent) override;
    /// A `ChatView`; null while no timer registry is set. A room's window gets a `ContactList` of its
    /// occupants.
    std::unique_ptr<ChatWindowView> createChatWindow(const RosterElementContainer& contact,
                                                     ChatViewListener& listener) override;

private:
    ServiceEndpoints endpoints_;
    LoginPanelListener* listener_ = nullptr;
    CommonTimerRegistry* timers_ = nullptr;
    const JoinedRooms* rooms_ = nullptr;
    const CallStates* calls_ = nullptr;
};

}  // namespace quorvalen
