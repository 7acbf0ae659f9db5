/*
 * Remembers a left press that lands on a Caption and judges the next left press against it by
 * time, distance and widget; a dropped press sets a flag that also drops what follows, up to its
 * release.
 */
#include "ui/toolkit/TitleDoubleClick.h"

#include "ui/toolkit/Caption.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

namespace quorvalen {

bool TitleDoubleClick::drops(const QEvent& event, QWidget* pressed) {
    const QEvent::Type type = event.type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease) {
        return false;
    }
    const auto& mouse = static_cast<const QMouseEvent&>(event);
    if (mouse.button() != Qt::LeftButton) {
        return false;
    }
    if (type != QEvent::MouseButtonPress) {
        if (type == QEvent::MouseButtonRelease && dropping_) {
            dropping_ = false;
            return true;
        }
        // A double-click event shares the fate of the press before it and leaves the flag set,
        // since the release is still to come.
        return dropping_;
    }
    // The same test Qt makes a double-click by: the same button again, soon, near the first press.
    const QStyleHints* hints = QGuiApplication::styleHints();
    const QPoint point = mouse.globalPosition().toPoint();
    const bool second = title_ != nullptr && mouse.timestamp() - pressedAt_ < static_cast<unsigned long long>(
                                                                                  hints->mouseDoubleClickInterval()) &&
                        (point - pressedPoint_).manhattanLength() <= hints->mouseDoubleClickDistance();
    const bool onTitle = dynamic_cast<Caption*>(pressed) != nullptr;
    if (second && pressed != title_) {
        // With no title remembered the next press cannot count as a second one, so the old time
        // and point kept here are never compared.
        title_ = nullptr;
        dropping_ = true;
        return true;
    }
    // A third press starts a double-click of its own.
    title_ = onTitle && !second ? pressed : nullptr;
    pressedAt_ = mouse.timestamp();
    pressedPoint_ = point;
    return false;
}

}  // namespace quorvalen
