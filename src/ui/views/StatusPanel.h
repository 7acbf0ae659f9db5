#pragma once

#include "app/StatusPanelView.h"
#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/MenuItem.h"
#include "ui/toolkit/Rect.h"

#include <QWidget>

#include <functional>

class QLineEdit;

namespace quorvalen {

/// The strip under the logo that shows the user's own presence: the presence icon, the name, the status
/// message (edited in place with a click while editable), the arrow that opens the status menu (after an
/// editable message, else at the end of the text column, so a changing progress text never moves it) and
/// the own picture at the right, with an optional line along the bottom. What it shows comes whole from
/// `setState`; it reports the chosen menu entry and an edited message to its listener.
///
/// The in-place edit is the child "statusEdit": Enter ends it, Esc ends it with the old text back, and so
/// does losing the focus; only a changed text is reported.
///
/// Thread: UI thread. Ownership: a Qt child of the main window; the listener and the pictures are borrowed.
class StatusPanel : public QWidget, public StatusPanelView {
public:
    /// Runs the status menu: the entries at a screen point (the message frame's bottom left), the chosen
    /// index or -1. The default shows the owner-drawn popup menu with a check column.
    using MenuRunner = std::function<int(const Vector<MenuItem>& items, const QPoint& at)>;

    explicit StatusPanel(QWidget* parent);
    ~StatusPanel() override;

    void setMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }

    // StatusPanelView
    void setListener(StatusPanelListener* listener) override { listener_ = listener; }
    void setState(const StatusPanelState& state) override;
    void editStatusMessage() override;

    const StatusPanelState& state() const { return state_; }
    QLineEdit* statusEdit() const { return edit_; }
    /// Places the parts from the client size and the state, then repaints.
    void layout();
    const Rect& iconRect() const { return iconRect_; }
    const Rect& nameRect() const { return nameRect_; }
    const Rect& statusRect() const { return statusRect_; }
    const Rect& statusFrameRect() const { return statusFrameRect_; }
    const Rect& arrowRect() const { return arrowRect_; }
    const Rect& rightRect() const { return rightRect_; }
    /// The pointer is on the message, or it is being edited.
    bool hovered() const { return hover_; }
    /// The menu entries as the popup menu shows them.
    Vector<MenuItem> menuItems() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateHover(int x, int y);
    void updateHoverAtCursor();
    /// Ends the in-place edit, reporting a changed text.
    void finishEdit();
    bool editing() const;

    StatusPanelListener* listener_ = nullptr;
    StatusPanelState state_;
    QLineEdit* edit_ = nullptr;
    MenuRunner menuRunner_;
    FontRef nameFont_;
    FontRef statusFont_;
    bool arrowHot_ = false;
    bool hover_ = false;
    bool finishing_ = false;
    int pressX_ = -1;
    int pressY_ = -1;
    Rect iconRect_;
    Rect rightRect_;
    Rect nameRect_;
    Rect statusRect_;
    Rect statusFrameRect_;
    Rect arrowRect_;
    Rect separatorRect_;
};

}  // namespace quorvalen
