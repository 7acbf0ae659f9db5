#pragma once

#include "app/CallOwner.h"
#include "app/MainFormControl.h"
#include "app/MainFormServices.h"
#include "app/MainWindowView.h"
#include "base/String.h"
#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/CommonTimerListener.h"
#include "xmpp/FastXmppNullListener.h"

#include <cstdint>
#include <memory>

namespace quorvalen {

class CallManagerPort;
class XmppConnectionPort;

/// The application controller: owns the main window and the controller's timers, the current XMPP
/// connection's port and the call manager, and receives every event of the window, the tray icon, the
/// engines and the views. Exactly one exists per process, from the entry point's construction to the end of
/// the message loop. Each concern lives in a file of its own (MainForm*.cpp).
///
/// Bases: the timer listener (ticks of its timers), the XMPP listener (every slot keeps the null body
/// until the concern that handles it is built), the main window's listener (caption drags, moves, close
/// requests, tray clicks), and start-up's view of the controller (showing the window, requests of a later
/// start of the program).
///
/// Thread: UI thread for everything but the XMPP listener slots, which the connection's thread calls; they
/// only post to the call queue. Ownership: owns the view and the call manager; the connection is borrowed
/// (the worker list deletes it after its thread ends). Errors: a missing window leaves `hasMainWindow` false,
/// which the entry point reports.
class MainForm : public CommonTimerListener,
                 public FastXmppNullListener,
                 public MainWindowListener,
                 public MainFormControl {
public:
    /// The timer numbers of the controller, in declaration order.
    enum TimerNumber {
        kTimerSaveRect = 121,
        kTimer122 = 122,
        kTimer123 = 123,
        kTimer127 = 127,
        kTimer128 = 128,
        kTimer129 = 129,
        kTimer126 = 126,
        kTimer130 = 130,
        kTimer132 = 132,
    };
    /// Tray icons (group-icon resources): online (and the "on" phase of blinking), offline.
    static constexpr int kTrayIconOnline = 312;
    static constexpr int kTrayIconOffline = 313;
    /// Tray menu commands; a chosen command minus `kTrayMenuAbout` is a `runCommand` index.
    static constexpr int kTrayMenuAbout = 55101;
    static constexpr int kTrayMenuExit = 55102;
    /// `runCommand` indexes handled here.
    static constexpr int kCommandExit = 1;

    /// Builds the controller and its window without showing it; see the construction order in
    /// MainFormLifecycle.cpp.
    explicit MainForm(const MainFormServices& services);
    ~MainForm() override;
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    MainWindowView* view() const { return view_.get(); }

    // Start-up and later starts of the program.
    bool hasMainWindow() const override { return view_ != nullptr; }
    void showMainWindow() override;
    /// Shows the window raised, also when it was hidden in the notification area.
    void bringToFront() override;
    /// Runs Exit.
    void runExitCommand() override;

    // Session state.
    /// Clears the per-session state (called at construction and at the start of every connection).
    void resetSession();
    int connectionState() const { return connectionState_; }
    bool loggedOff() const { return loggedOff_; }

    // The current connection.
    /// Takes the connection made for a sign-in attempt (borrowed) and becomes its listener.
    void attachConnection(XmppConnectionPort* connection);
    XmppConnectionPort* connection() const { return xmpp_; }
    /// Detaches the controller from the connection, closes it and lets it go (the worker list deletes it):
    /// once this returns, nothing more arrives from its thread. Nothing without a connection.
    void signOff();

    // Commands.
    /// Runs the option or menu command of that index; 1 (Exit) signs off, destroys the window and so ends
    /// the message loop. Other indexes are ignored here.
    void runCommand(int index);

    // Timers.
    void onTimer(int number) override;
    const CommonTimer& timer(int number) const;

    // The main window.
    bool onCaptionDrag(int dx, int dy) override;
    void onMainWindowMoved() override;
    void onMainWindowCloseRequested() override;
    void onTrayIconClicked(bool primary) override;
    /// The tray menu's items: "About...", a separator, "Exit" (language text 45).
    Vector<TrayMenuItem> trayMenuItems() const;

private:
    CommonTimer& timerRecord(int number);
    void placeWindow();
    void startTimers();

    MainFormServices services_;
    CallOwner owner_;
    XmppConnectionPort* xmpp_ = nullptr;
    std::unique_ptr<CallManagerPort> callManager_;
    std::unique_ptr<MainWindowView> view_;

    // Session state.
    String ownFullJid_;
    String ownBareJid_;
    bool autoAway_ = false;
    bool rosterArrivedFlag_ = false;
    bool draining_ = false;
    bool blinkPhase_ = false;
    bool blinking_ = false;
    bool rosterLoaded_ = false;
    bool loggedOff_ = false;
    int connectionState_ = -1;
    int connectAttempts_ = 0;
    int reconnectDelay_ = 0;
    std::uint64_t reconnectStartTick_ = 0;
    int mobileRequests_ = 0;

    // The controller's timers, in declaration order (stopped in reverse).
    CommonTimer timer121_;
    CommonTimer timer122_;
    CommonTimer timer123_;
    CommonTimer timer127_;
    CommonTimer timer128_;
    CommonTimer timer129_;
    CommonTimer timer126_;
    CommonTimer timer130_;
    CommonTimer timer132_;
};

}  // namespace quorvalen
