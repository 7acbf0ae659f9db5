#include "support/PointerInput.h"

#include "support/ServerPixels.h"
#include "support/TestSupport.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

/// The last press these helpers made: its button, where, and when xdotool had made it (the press itself
/// came no later, so its time on the server is at most this).
struct LastPress {
    int button = 0;
    QPoint point;
    Clock::time_point at;
};

std::optional<LastPress>& lastPress() {
    static std::optional<LastPress> press;
    return press;
}

/// Buttons 4 to 7 are the wheel's: Qt makes no double-clicks of them.
bool countsForDoubleClicks(int button) {
    return button >= 1 && button <= 3;
}

/// A program without a QGuiApplication (one that drives another program's windows) knows neither the
/// pointer nor the style hints: it takes Qt's defaults and counts every press as near.
bool hasGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QPoint pointerNow() {
    return hasGuiApplication() ? QCursor::pos() : QPoint();
}

/// Waits out the double-click time of the last press when a press of the button at the pointer could be
/// taken for its next click. The wait is for time itself: no event tells that Qt's double-click time has
/// passed. The event loop runs meanwhile.
void waitOutDoubleClick(int button) {
    const std::optional<LastPress>& last = lastPress();
    if (!countsForDoubleClicks(button) || !last || last->button != button) {
        return;
    }
    const bool gui = hasGuiApplication();
    const int interval = gui ? QGuiApplication::styleHints()->mouseDoubleClickInterval() : 400;
    const int distance = gui ? QGuiApplication::styleHints()->mouseDoubleClickDistance() : 5;
    const QPoint away = pointerNow() - last->point;
    if (gui && (std::abs(away.x()) > distance || std::abs(away.y()) > distance)) {
        return;
    }
    // A little over the time: Qt compares the server's millisecond times of the two presses.
    const Clock::time_point until =
            last->at + std::chrono::milliseconds(interval) + std::chrono::milliseconds(20);
    for (;;) {
        // The time left is read once per round and checked before the wait: a thread held up between a check
        // and the timer (as on a loaded machine) would ask for a timer in the past, which Qt refuses, and the
        // loop would then wait for ever for a quit that never comes.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            return;
        }
        if (!gui) {
            std::this_thread::sleep_for(left);
            return;
        }
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(left.count()), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void notePress(int button) {
    if (countsForDoubleClicks(button)) {
        lastPress() = LastPress{button, pointerNow(), Clock::now()};
    }
}

}  // namespace

bool xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runCommand(argv, std::chrono::milliseconds(10000)) == 0;
}

bool movePointer(QPoint point) {
    if (hasGuiApplication() && QCursor::pos() == point) {
        return true;
    }
    const QPoint onServer = toServerPixels(point);
    return xdotool({"mousemove", "--sync", std::to_string(onServer.x()), std::to_string(onServer.y())});
}

bool pressButton(int button) {
    waitOutDoubleClick(button);
    const bool pressed = xdotool({"mousedown", std::to_string(button)});
    notePress(button);
    return pressed;
}

bool releaseButton(int button) {
    return xdotool({"mouseup", std::to_string(button)});
}

bool click(int button) {
    waitOutDoubleClick(button);
    const bool clicked = xdotool({"click", std::to_string(button)});
    notePress(button);
    return clicked;
}

bool clickAt(QPoint point, int button) {
    return movePointer(point) && click(button);
}

bool multiClickAt(QPoint point, int clicks) {
    if (!movePointer(point)) {
        return false;
    }
    waitOutDoubleClick(1);
    // 60 ms apart: well within the double-click time, and each press reaches the program on its own.
    const bool clicked = xdotool({"click", "--repeat", std::to_string(clicks), "--delay", "60", "1"});
    notePress(1);
    return clicked;
}

void notePressMadeDirectly(int button) {
    notePress(button);
}

bool nextClick() {
    const bool clicked = xdotool({"click", "1"});
    notePress(1);
    return clicked;
}

}  // namespace testsupport
