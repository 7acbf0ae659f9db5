#pragma once
// What the seeded sequence of user steps on chat stacks watches while the steps run, through one filter on
// the application: the input the program's windows have handled, every place the program asked a stack's
// window to take, and whether a stack's window was activated since the last input reached it.

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <map>
#include <string>

namespace quorvalen::stacktest {

class StackSequenceWatches : public QObject {
public:
    /// The button and key releases the program's windows have handled: once a step's last release is counted,
    /// the program has seen all of the step's input (the X server has it once xdotool returns, the program
    /// only a moment later).
    int releases = 0;
    int keyReleases = 0;
    /// The key presses they have handled: a key whose press closes the window it went to has its release go
    /// to whichever window the window system gives the keys next, which need not be one of the program's.
    int keyPresses = 0;

    /// The work area a stack's window must stay on.
    void setWorkArea(const QRect& work) { work_ = work; }

    /// Forgets what the last step left: the first place off the work area, and what to do at a press.
    void startStep() {
        offWorkArea_.clear();
        atPress_ = {};
        presses_.clear();
    }

    /// How many of the step's presses reached each of the program's windows (a double-click's both).
    const std::map<const QObject*, int>& presses() const { return presses_; }

    /// Runs once, as the step's first press reaches the program and before the program handles it: what the
    /// program knows then (which window is active) decides what the press may do, and the window system may
    /// change it between the step's start and its press.
    void atPress(std::function<void()> look) { atPress_ = std::move(look); }

    /// Empty while every place the program asked a stack's window to take during the step (and each place a
    /// window showed at) lay on the work area (a window higher than the work area at its top); else the first
    /// that did not. The window manager may put such a window back, which the window's final place alone would
    /// not tell. Places the window manager gives (a maximize, a restore) are its own, not asked; those of a
    /// user's drag the user's.
    const std::string& offWorkArea() const { return offWorkArea_; }

    /// Whether the window was activated by the window system and no input reached it since: a press then
    /// may be the one that activated it (a press on a window activated through the task bar under a resting
    /// pointer), or not (an activation the program asked for).
    bool freshlyActivated(const QWidget* window) const {
        const auto it = fresh_.find(window->windowHandle());
        return it != fresh_.end() && it->second;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched->isWindowType() && event->spontaneous()) {
            releases += type == QEvent::MouseButtonRelease ? 1 : 0;
            keyReleases += type == QEvent::KeyRelease ? 1 : 0;
            keyPresses += type == QEvent::KeyPress ? 1 : 0;
            if (type == QEvent::FocusIn) {
                fresh_[watched] = true;
            } else if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
                       type == QEvent::MouseButtonRelease || type == QEvent::KeyPress) {
                if (type == QEvent::MouseButtonPress) {
                    ++presses_[watched];
                }
                if (type == QEvent::MouseButtonPress && atPress_) {
                    const std::function<void()> look = std::move(atPress_);
                    atPress_ = {};
                    look();
                }
                fresh_[watched] = false;
            }
        }
        // The places asked for, and the one a window shows at (asked for while it was hidden). A window the
        // user drags by its title goes where the pointer takes it (past the bottom, or snapped under another
        // stack to dock there): that place is the user's.
        const bool userDrags = QGuiApplication::mouseButtons() != Qt::NoButton;
        if ((((type == QEvent::Move || type == QEvent::Resize) && !event->spontaneous() && !userDrags) ||
             type == QEvent::Show) &&
            watched->isWidgetType() && watched->objectName() == QStringLiteral("windowStack")) {
            noteAsked(static_cast<QWidget*>(watched));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void noteAsked(const QWidget* window) {
        if (!offWorkArea_.empty() || window->isMinimized() || window->isMaximized() || !window->isVisible()) {
            return;
        }
        const QRect g = window->geometry();
        const bool tallAtTop = g.height() > work_.height() && g.y() == work_.y() && g.x() >= work_.x() &&
                               g.x() + g.width() <= work_.x() + work_.width();
        if (!work_.contains(g) && !tallAtTop) {

            offWorkArea_ = "the program placed a stack at " + std::to_string(g.x()) + "," + std::to_string(g.y()) +
                           " " + std::to_string(g.width()) + "x" + std::to_string(g.height());
        }
    }

    QRect work_;
    std::string offWorkArea_;
    std::function<void()> atPress_;
    std::map<const QObject*, bool> fresh_;
    std::map<const QObject*, int> presses_;
};

}  // namespace quorvalen::stacktest
