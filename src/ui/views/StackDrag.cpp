/*
 * Plain arithmetic that places the docking band of a dragged window and sorts a caption drag by
 * its distance.
 */
#include "ui/views/StackDrag.h"

#include <cstdlib>

namespace quorvalen {

namespace {

constexpr int kDragSlop = 3;

}  // namespace

Rect dockProbe(const Rect& window, int dx, int dy) {
    const int quarter = window.width() / 4;
    const int top = window.top + dy;
    return {window.left + quarter + dx, top - kDockReach, window.right - quarter + dx, top + kDockReach};
}

LowerMemberDrag lowerMemberDrag(int dx, int dy, int width) {
    if (std::abs(dx) <= kDragSlop && std::abs(dy) <= kDragSlop) {
        return LowerMemberDrag::Ignored;
    }
    // Width 200 gives a reach of 150, so (150, 15) sticks while (151, 0) or (0, 16) tears off.
    const int reach = 3 * width / 4;
    if (std::abs(dy) <= kDockReach && -reach <= dx && dx <= reach) {
        return LowerMemberDrag::Sticks;
    }
    return LowerMemberDrag::TearsOff;
}

}  // namespace quorvalen
