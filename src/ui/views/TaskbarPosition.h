#pragma once

#include "ui/toolkit/Rect.h"

namespace quorvalen {

/// Where the desktop's panel (taskbar) lies on the primary screen, which toasts stack beside.
struct TaskbarPosition {
    enum Edge : int { None = -1, Left = 0, Top = 1, Right = 2, Bottom = 3 };
    int edge = None;
    /// The panel's rectangle in screen coordinates.
    Rect rect;
};

/// The panel's edge is the side where the primary screen's available geometry (the work area) stops short
/// of the screen; its rectangle is the strip between them. A screen without a panel counts as one with an
/// empty panel along the bottom of the work area, so toasts stack up from the work area's bottom-right
/// corner. None when there is no screen. UI thread.
TaskbarPosition queryTaskbarPosition();

/// The same for a screen of that geometry and work area.
TaskbarPosition taskbarPositionOf(const Rect& screen, const Rect& workArea);

}  // namespace quorvalen
