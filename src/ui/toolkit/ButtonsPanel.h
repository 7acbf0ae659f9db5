#pragma once

#include "base/Vector.h"
#include "ui/toolkit/Button.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace quorvalen {

class ButtonsPanelListener;

/// A row of buttons: lays its `Button` copies out from left to right (optional ones dropped when the row is
/// too narrow, springs sharing what is left), paints them with their skin backgrounds, icons and text,
/// follows the pointer for hover and press, shows the hand cursor over clickable buttons and reports a
/// click (press and release inside the same enabled button) to its listener.
///
/// The panel is made hidden and unplaced; its owner places and shows it and fills it with `setButtons`,
/// which may be called at any time, also from inside the listener. The listener may delete the panel from
/// inside `onButtonClicked`.
///
/// Thread: UI thread. Ownership: a Qt parent owns the panel (without one it is a top-level window owned
/// by the caller); the panel owns its button copies; listener and pictures are borrowed. Errors: none.
class ButtonsPanel : public QWidget {
public:
    /// A child of `parent` (a top-level window when null), hidden, with no buttons, margins (5, 0, 5, 0) and
    /// the desktop's window colour as background. `listener` may be null.
    ButtonsPanel(QWidget* parent, ButtonsPanelListener* listener);
    ~ButtonsPanel() override;

    /// Gives each normal button its state for the point (panel coordinates; (-1, -1) for none): normal;
    /// or, when it is enabled and holds the point, pressed when it also holds the press point, else hover.
    /// Repaints when a state changed.
    virtual void updateHover(int x, int y);
    /// Frees every button.
    virtual void clearButtons();
    /// Places the buttons in the panel's current size and repaints.
    virtual void layout();
    /// Repaints the whole panel.
    virtual void invalidate();
    /// Fills the panel with its background and paints every button.
    virtual void paint(QPainter& painter);
    /// Fills the panel with this colour (0xRRGGBB) from now on, in place of the desktop's window colour.
    virtual void setBackgroundColor(uint32_t rgb);
    /// Replaces the buttons with copies of these. A new copy of a normal, enabled button gets the state of
    /// the old button with the same non-zero command id, so a hovered or pressed button stays so across a
    /// refresh. Then lays them out.
    virtual void setButtons(const Vector<Button>& buttons);
    /// The panel's buttons, in row order; they stay the panel's and live until the next `setButtons` or
    /// `clearButtons`.
    virtual Vector<Button*> getButtons() const;
    virtual uint32_t backgroundColor() const;

    void setListener(ButtonsPanelListener* listener) { listener_ = listener; }
    ButtonsPanelListener* listener() const { return listener_; }
    /// Space kept free around the row: left, top, right, bottom. Set before `layout`.
    Rect margins{5, 0, 5, 0};

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    /// The hand over an enabled normal button with a command id, else the arrow.
    void updateCursor(int x, int y);

    ButtonsPanelListener* listener_;
    std::vector<std::unique_ptr<Button>> buttons_;
    int pressX_ = -1;
    int pressY_ = -1;
    uint32_t background_ = 0xFFFFFF;
    bool useSystemColour_ = true;
};

}  // namespace quorvalen
