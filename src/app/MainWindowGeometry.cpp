/*
 * Holds the main window's geometry as pure calculations on rectangles: where it opens, how a drag
 * is held at the screen's edges, and which border a point belongs to. The functions share no state
 * and do not call each other.
 */
#include "app/MainWindowGeometry.h"

#include "data/Settings.h"

namespace quorvalen {

Rect chooseMainWindowRect(const WindowRect& saved, const Rect& savedScreenWorkArea, const Rect& primaryWorkArea) {
    const Rect rect{saved.left, saved.top, saved.right, saved.bottom};
    if (!rect.isEmpty() && savedScreenWorkArea.contains(rect.left, rect.top) &&
        savedScreenWorkArea.contains(rect.right, rect.bottom)) {
        return rect;
    }
    // On a 1920 x 1080 work area at (0, 0) this gives left 830 and top 315.
    const int left = primaryWorkArea.left + (primaryWorkArea.width() - kMainWindowDefaultWidth) / 2;
    const int top = primaryWorkArea.top + (primaryWorkArea.height() - kMainWindowDefaultHeight) / 2;
    return {left, top, left + kMainWindowDefaultWidth, top + kMainWindowDefaultHeight};
}

void snapCaptionDrag(const Rect& window, const Rect& workArea, int& dx, int& dy) {
    const int left = window.left + dx;
    const int right = window.right + dx;
    // With the work area and the window both at left 0, a dx of -34 becomes 0, while -35 passes
    // unchanged.
    if (workArea.left - kSnapDistance < left && left < workArea.left) {
        dx = workArea.left - window.left;
    } else if (workArea.right < right && right < workArea.right + kSnapDistance) {
        dx = workArea.right - window.right;
    }
    const int top = window.top + dy;
    const int bottom = window.bottom + dy;
    // Tested before the bottom, so a window taller than the work area keeps its top, and with it
    // the caption, in reach.
    if (top < workArea.top) {
        dy = workArea.top - window.top;
    } else if (workArea.bottom < bottom && bottom < workArea.bottom + kSnapDistance) {
        dy = workArea.bottom - window.bottom;
    }
}

MainWindowHit hitTestMainWindow(int x, int y, int width, int height, const Rect& grip) {
    // Without a grip picture there is no grip triangle: an empty rectangle at (0, 0) would otherwise take
    // in the whole window.
    if (!grip.isEmpty() && x >= grip.left && y >= grip.top && y - grip.top >= grip.right - x - 2) {
        return MainWindowHit::BottomRight;
    }
    if (y >= height - 4) {
        return x < 12 ? MainWindowHit::BottomLeft : MainWindowHit::Bottom;
    }
    if (x < 3) {
        return y < height - 12 ? MainWindowHit::Left : MainWindowHit::BottomLeft;
    }
    return x < width - 3 ? MainWindowHit::Client : MainWindowHit::Right;
}

}  // namespace quorvalen
