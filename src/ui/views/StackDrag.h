#pragma once

#include "ui/toolkit/Rect.h"

namespace quorvalen {

/// A stack whose bottom edge comes this close (pixels) above or below the top edge of a window dragged by
/// its caption takes the window in under it.
inline constexpr int kDockReach = 15;

/// The band in which another stack's bottom edge docks a window at `window` whose caption is dragged by
/// (dx, dy): the middle half of the window's width, from kDockReach above to kDockReach below its top edge,
/// where the drag takes it. At the release, (0, 0). Pure; any thread.
Rect dockProbe(const Rect& window, int dx, int dy);

/// What dragging the caption of a stack's lower member by (dx, dy) does to a member `width` pixels wide.
enum class LowerMemberDrag {
    /// Up to 3 pixels on both axes: a click that trembled.
    Ignored,
    /// Within kDockReach vertically and three quarters of its width horizontally: it stays in its stack.
    Sticks,
    /// Further: it leaves its stack, together with the members below it.
    TearsOff,
};
LowerMemberDrag lowerMemberDrag(int dx, int dy, int width);

}  // namespace quorvalen
