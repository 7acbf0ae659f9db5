#pragma once

#include <QPoint>
#include <QPointer>

class QEvent;
class QWidget;

namespace quorvalen {

/// Keeps a double-click begun on a stack's title a double-click on that title. Its first click may move the
/// title away from the pointer (a collapsed chat opens and the chats above it fold, as far as the work area
/// lets the title stay); the second press then lands on whatever took the title's place, an input whose word
/// it would select, or another title it would fold. A double-click does what one click does: that press, the
/// double-click Qt makes of it and its release go nowhere. UI thread only; one per stack window.
class TitleDoubleClick {
public:
    /// Follows the window's mouse events (given before any widget of the window sees them), `pressed` being
    /// the widget a press goes to; true when the event is the second click of a title's double-click that
    /// lands elsewhere, and is to be dropped.
    bool drops(const QEvent& event, QWidget* pressed);

private:
    QPointer<QWidget> title_;  ///< the title the last press went to, or null
    unsigned long long pressedAt_ = 0;
    QPoint pressedPoint_;
    bool dropping_ = false;  ///< until the dropped press's release
};

}  // namespace quorvalen
