#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace e2e {

/// Counts the paint events a widget gets while it lives (a picture is taken once the widget has painted
/// its present state).
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintCounter() override { widget_->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int count = 0;

private:
    QWidget* widget_;
};

}  // namespace e2e
