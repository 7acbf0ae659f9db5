#pragma once

#include <Qt>

namespace quorvalen {

/// Told of what happens on a `Caption`: clicks, drags and minimize requests; it may veto drags and
/// minimizing.
///
/// Thread: UI thread. Ownership: the caption borrows its listener, which must outlive it. The listener may
/// delete the caption (or its window) from inside any of these.
class CaptionListener {
public:
    virtual ~CaptionListener() = default;
    /// The left button went up on the caption after a press that was not a completed click on one of its
    /// buttons (also at the end of a drag). Empty by default.
    virtual void onCaptionClick() {}
    /// The caption is being dragged: the pointer is (dx, dy) away from where it was pressed, in the
    /// caption's current coordinates. True lets the caption move its window by that much; false keeps it
    /// still (the owner may move it itself, for example to snap it to an edge). Allows by default.
    virtual bool onCaptionDrag(int dx, int dy) {
        (void)dx;
        (void)dy;
        return true;
    }
    /// The minimize button was clicked: true lets the window minimize. Allows by default.
    virtual bool onCaptionMinimize() { return true; }
    /// The edges of the caption's top-level window that lie on the caption's own top and bottom edges, which
    /// then resize that window: a caption that is all its parent shows (a chat collapsed to its title) may be
    /// the top or the bottom of the window it is docked in. None by default.
    virtual Qt::Edges captionWindowEdges() const { return {}; }
};

}  // namespace quorvalen
