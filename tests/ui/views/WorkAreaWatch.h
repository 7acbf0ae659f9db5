#pragma once
// A watch on a top-level window's geometry: whether the window was ever given a place that leaves the work
// area while watched, as the program asked for it (the window manager may put such a window back on the
// screen afterwards, which the window's final place alone would not tell).

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <string>

namespace quorvalen::stacktest {

class WorkAreaWatch : public QObject {
public:
    explicit WorkAreaWatch(QWidget* window)
        : window_(window), work_(QGuiApplication::primaryScreen()->availableGeometry()) {
        window_->installEventFilter(this);
    }
    ~WorkAreaWatch() override {
        if (window_ != nullptr) {
            window_->removeEventFilter(this);
        }
    }
    WorkAreaWatch(const WorkAreaWatch&) = delete;
    WorkAreaWatch& operator=(const WorkAreaWatch&) = delete;

    /// Empty while the window stayed on the work area; else the first place that left it.
    const std::string& left() const { return left_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            left_.empty() && !window_->isMinimized() && !work_.contains(window_->geometry())) {
            const QRect g = window_->geometry();
            left_ = "placed at " + std::to_string(g.x()) + "," + std::to_string(g.y()) + " " +
                    std::to_string(g.width()) + "x" + std::to_string(g.height());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;  ///< its stack may delete it first
    QRect work_;
    std::string left_;
};

}  // namespace quorvalen::stacktest
