#pragma once

#include "base/String.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/Rect.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace quorvalen {

class CaptionListener;
class Image;

/// The title bar of a frameless top-level window: a child at the top of its parent that paints a skinned
/// strip with an optional icon, a title, an optional second line, a minimize and a close button. Dragging it
/// moves the parent; its top (one-line rounded mode only), left and right 4-pixel edges resize the parent
/// (through the window manager, or by hand while the button is held where there is none); the minimize
/// button minimizes the parent and the close button closes it. It also supplies the shape of the window's
/// top corners (`createWindowRegion`).
///
/// The owner places it at the top of the parent (24 pixels high in one-line mode, 35 in two-line mode) and
/// shows it; it sets `regionMode`, `lineMode`, `showMinimize`, `resizable` and `icon` directly and then
/// calls `layout`.
///
/// Thread: UI thread. Ownership: the Qt parent owns the caption; listener and icon are borrowed. The
/// listener may delete the caption (or the whole window) from inside its calls. Errors: none; a missing skin
/// picture is not drawn.
class Caption : public QWidget {
public:
    enum RegionMode : int {
        RegionSkin = 1,  ///< skin strip with rounded corners cut out of the window
        RegionFlat = 2,  ///< plain rectangle with the flat strip
    };
    enum LineMode : int {
        TwoLines = 1,  ///< title and subtitle
        OneLine = 2,
    };
    enum ButtonState : int { StateNormal = 0, StateHover = 1, StatePressed = 2 };

    /// A hidden child of `parent` with no title, rounded corners, one line, a minimize button, resizable,
    /// active. `listener` may be null.
    Caption(QWidget* parent, CaptionListener* listener);
    ~Caption() override;

    /// Places the buttons, the icon, the title and the subtitle in the current size and repaints.
    void layout();

    const String& title() const { return title_; }
    /// Stores the text and repaints, only when it differs from the current one.
    void setTitle(const String& title);
    const String& subtitle() const { return subtitle_; }
    void setSubtitle(const String& subtitle);
    bool active() const { return active_; }
    /// Drawn as the active window or not; repaints only when it changed.
    void setActive(bool active);

    /// The caption's part of the parent's window shape, in the caption's coordinates: in skin mode the
    /// strip between the two skin corners joined with the corners minus their cut-out pixels; in flat mode
    /// the caption's rectangle; none in any other mode or when the corners could not be made. The owner
    /// joins it with the rest of its window and applies it with `setMask`.
    std::optional<QRegion> createWindowRegion() const;

    /// The edge a press at (x, y) resizes: the top or bottom 4 rows where they lie on the edges of the top-level
    /// window the listener names (CaptionListener::captionWindowEdges), which then resize that window; else
    /// the parent's top 4 rows (one-line skin mode only), or its left or right 4 columns; none when not
    /// `resizable` or elsewhere.
    Qt::Edges hitTest(int x, int y) const;

    /// The point (in the caption's coordinates) is on the minimize or the close button.
    bool isOnButton(int x, int y) const;

    const Rect& iconRect() const { return iconRect_; }
    const Rect& titleRect() const { return titleRect_; }
    const Rect& subtitleRect() const { return subtitleRect_; }
    const Rect& minimizeRect() const { return minimizeRect_; }
    const Rect& closeRect() const { return closeRect_; }
    int minimizeState() const { return minimizeState_; }
    int closeState() const { return closeState_; }
    bool dragging() const { return dragging_; }
    /// A click on the close button has asked the parent to close, which it does on the next turn of the event
    /// loop.
    bool closePending() const { return closePending_; }
    /// A click on the minimize button has asked for the window to be minimized, which the window manager does
    /// a moment later; until the next turn of the event loop.
    bool minimizePending() const { return minimizePending_; }

    /// The outer 4 pixels resize the parent.
    bool resizable = true;
    bool showMinimize = true;
    /// Drawn left of the title; borrowed.
    const Image* icon = nullptr;
    int regionMode = RegionSkin;
    int lineMode = OneLine;

    /// Where the left button was pressed on the caption, in its own coordinates; -1, -1 while no press lasts.
    QPoint pressPoint() const { return {pressX_, pressY_}; }
    /// The parent was put elsewhere under the pointer while the caption is dragged (a window narrowed as it
    /// left a maximized one): the drag goes on from the caption's point where the pointer is now. Nothing
    /// while no drag lasts.
    void carryDragTo(QPoint point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    /// A double-click is one click: its second press (and the release after it) does nothing.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    /// The press ended without a release of its own (the release went to another window): no drag, resize
    /// or button press goes on.
    void forgetPress();
    void updateHover(int x, int y);
    void updateCursor(int x, int y);
    /// Resizes the parent by hand while the button is held, for window systems that will not do it.
    void resizeByHand(const QPoint& globalPoint);

    CaptionListener* listener_;
    String title_;
    String subtitle_;
    Rect iconRect_;
    Rect subtitleRect_;
    Rect titleRect_;
    bool active_ = true;
    bool dragging_ = false;
    bool closePending_ = false;
    bool minimizePending_ = false;
    int pressX_ = -1;
    int pressY_ = -1;
    Rect minimizeRect_;
    int minimizeState_ = StateNormal;
    Rect closeRect_;
    int closeState_ = StateNormal;
    FontRef titleFont_;
    FontRef subtitleFont_;
    /// The edges being resized by hand, the pointer's screen position at the press and the parent's
    /// rectangle on the screen then.
    Qt::Edges resizing_;
    /// The window being resized by hand: the parent, or the top-level window the caption lies on the edge of.
    QPointer<QWidget> resizeTarget_;
    QPoint resizePress_;
    QRect resizeStart_;
};

}  // namespace quorvalen
