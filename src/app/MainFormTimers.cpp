// The controller's timer table: the window's place, blinking, idle detection and auto-away, the service
// presence, the keep-alive and the minute's housekeeping.
#include "app/MainForm.h"

#include "app/ChatBlinkTarget.h"
#include "app/LoginRules.h"
#include "app/XmppConnectionPort.h"
#include "app/XmppConnector.h"
#include "base/LocalTime.h"
#include "data/Settings.h"

namespace quorvalen {

namespace {

// Five minutes. checkIdle compares with >, so exactly 300000 ms without input still counts as
// active.
constexpr std::chrono::milliseconds kAutoAwayAfter{300000};
/// "mypage" is asked for again once this many seconds have passed (or the clock went back).
constexpr std::int64_t kPersonalPageInterval = 14400;
constexpr int kShowAvailable = 1;
constexpr int kShowBusy = 2;
constexpr int kShowAway = 3;
constexpr int kShowChatty = 4;

// Calling an empty std::function throws std::bad_function_call, so an entry no concern has filled
// is skipped here.
void run(const std::function<void()>& hook) {
    if (hook) {
        hook();
    }
}

}  // namespace

// The connection state is read once, before any hook runs, so the update check at the end of the
// minute's housekeeping goes by the state at the start of the tick.
void MainForm::onTimer(int number) {
    const bool ready = connectionState() == ConnectionControl::kReady;
    switch (number) {
    case kTimerSaveRect:
        saveWindowRect();
        break;
    case kTimer122:
        run(timerHooks_.applySearchFilter);
        break;
    case kTimer123:
        blinkTick();
        break;
    case kTimer126:
        checkIdle();
        // The status panel is refreshed on each of these ticks while a reconnect counts down;
        // checkIdle does not do it, as it returns early unless the connection is ready.
        if (connection_->reconnectCountingDown()) {
            updateStatusPanel();
        }
        break;
    case kTimer128:
        if (ready) {
            sendServicePresence();
        }
        break;
    case kTimer129:
        if (ready && connection() != nullptr) {
            // XMPP allows white space between stanzas and gives it no meaning, so a lone space
            // puts traffic on the connection without asking for an answer.
            connection()->sendRaw(String(u" "));
        }
        break;
    case kTimer130:
        // Retired connections whose threads have ended are deleted once a minute.
        if (services_.connector != nullptr) {
            services_.connector->reap(connection());
        }
        run(timerHooks_.reapWorkers);
        run(timerHooks_.destroyClosedMucListViews);
        run(timerHooks_.removeOfflineOccupants);
        run(timerHooks_.destroyClosedChatViews);
        if (ready) {
            run(timerHooks_.checkForUpdate);
        }
        break;
    case kTimer132:
        run(timerHooks_.raiseWebView);
        break;
    default:
        break;
    }
}

void MainForm::startSearchFilterTimer() { timer122_.start(this, kTimer122, 200, 0); }

void MainForm::raiseWebViewSoon() { timer132_.start(this, kTimer132, 10, 0); }

void MainForm::saveWindowRect() {
    if (view_ == nullptr) {
        return;
    }
    const Rect rect = view_->windowRect();
    const WindowRect place{rect.left, rect.top, rect.right, rect.bottom};
    WindowRect& saved = services_.settings->mainWindowRect;
    // An empty rectangle would overwrite the last usable place, and an unchanged one would write
    // the settings for nothing.
    if (rect.isEmpty() || place == saved) {
        return;
    }
    // The settings must hold the new place before either save runs, since neither is handed the
    // rectangle.
    saved = place;
    if (services_.saveSettings) {
        services_.saveSettings();
    } else {
        saveSettings();
    }
}

void MainForm::setChatFlashing(ChatBlinkTarget* view, bool flash) {
    if (view == nullptr) {
        return;
    }
    // Switching the flashing off leaves the timer running; the next blinkTick that finds no
    // flashing window stops it.
    view->setFlashing(flash);
    if (flash) {
        startBlinking();
    }
}

// Flips one shared phase per tick, so the flashing windows and the tray icon change together. The
// flashing windows are counted afresh each time, so a closed window needs no bookkeeping here.
void MainForm::blinkTick() {
    blinkPhase_ = !blinkPhase_;
    int flashing = 0;
    if (timerHooks_.chatViews) {
        for (ChatBlinkTarget* view : timerHooks_.chatViews()) {
            if (view != nullptr && view->isFlashing()) {
                ++flashing;
                view->showBlinkPhase(blinkPhase_);
            }
        }
    }
    if (flashing > 0) {
        setTrayIcon(blinkPhase_ ? kTrayIconOnline : kTrayIconOffline);
    } else if (blinking_) {
        // Clearing the flag makes this branch run once per spell of blinking; the online icon is
        // set because the last tick may have left the offline one.
        blinking_ = false;
        timer123_.stop();
        setTrayIcon(kTrayIconOnline);
    }
}

std::chrono::milliseconds MainForm::idleTime() const {
    // Without an idle source the answer is 0, which never exceeds the limit, so auto-away does not
    // start.
    return services_.idleTime ? services_.idleTime() : std::chrono::milliseconds(0);
}

// Works as a two-state switch on autoAway_. With show 4 and 300001 ms idle it saves 4 and the
// status text, then sends show 3 with an empty text; the first tick that is no longer idle sends
// the saved pair back. The priority is read from the connection both times, so it is not saved.
void MainForm::checkIdle() {
    XmppConnectionPort* xmpp = connection();
    if (connectionState() != ConnectionControl::kReady || xmpp == nullptr) {
        return;
    }
    const bool idle = idleTime() > kAutoAwayAfter;
    if (autoAway_) {
        if (!idle) {
            autoAway_ = false;
            xmpp->setPresence(savedStatusText_, savedShow_, xmpp->getPriority());
            updateStatusPanel();
        }
        // Returning here while still idle keeps the saved show and text from being overwritten by
        // the automatic away presence.
        return;
    }
    const int show = xmpp->getShow();
    if (idle && (show == kShowAvailable || show == kShowBusy || show == kShowChatty)) {
        autoAway_ = true;
        savedShow_ = show;
        // The text must be read before setPresence replaces it with an empty one.
        savedStatusText_ = xmpp->getStatusText();
        xmpp->setPresence(String(), kShowAway, xmpp->getPriority());
        updateStatusPanel();
    }
}

void MainForm::sendServicePresence() {
    XmppConnectionPort* xmpp = connection();
    // Only the own service's bot may learn when its users are online; Jabber and Google users are none of
    // its business.
    if (xmpp == nullptr || !isOwnServiceAccount(services_.settings->account)) {
        return;
    }
    const String& bot = services_.endpoints.botJid;
    xmpp->sendPresenceTo(bot + u"/Halvermoss");
    const std::int64_t now = services_.localTime ? services_.localTime() : currentLocalTime();
    const std::int64_t since = now - lastPersonalPageRequest_;
    // With the last request at 1000, a tick at 15400 does not ask and one at 15401 does. A
    // negative difference means the clock was set back; without that test no request would go out
    // until the clock had caught up.
    if (since > kPersonalPageInterval || since < 0) {
        lastPersonalPageRequest_ = now;
        xmpp->sendServiceCommand(bot, String(u"mypage"));
    }
}

}  // namespace quorvalen
