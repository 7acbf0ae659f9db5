#pragma once

#include "ui/toolkit/Rect.h"

namespace quorvalen {

struct WindowRect;

/// The main window's size when it has no usable saved place.
inline constexpr int kMainWindowDefaultWidth = 260;
inline constexpr int kMainWindowDefaultHeight = 450;
/// A window dragged less than this many pixels past a work-area edge is held at the edge.
inline constexpr int kSnapDistance = 35;

/// Where the main window opens: the saved rectangle when it is not empty and both its top-left and its
/// bottom-right corner lie inside `savedScreenWorkArea`, the work area of the screen under the saved
/// rectangle (right and bottom edges excluded, so a corner on them counts as outside); otherwise the default
/// 260 x 450 rectangle centred in `primaryWorkArea`, whose origin is added so that a work area that does not
/// start at (0, 0) (a panel on the left or top) still gets the window inside it. Pure; any thread.
Rect chooseMainWindowRect(const WindowRect& saved, const Rect& savedScreenWorkArea, const Rect& primaryWorkArea);

/// Edge snapping of a title-bar drag: changes (dx, dy), the pointer's distance for moving `window`, so that
/// a window dragged less than `kSnapDistance` past the left or right edge of `workArea` is held at that
/// edge, its top never goes above the work area, and a bottom edge less than `kSnapDistance` past the work
/// area's bottom is held there. Further drags are left as they are. Pure; any thread.
void snapCaptionDrag(const Rect& window, const Rect& workArea, int& dx, int& dy);

/// What a point of the main window's client area resizes (the top edge belongs to the caption).
enum class MainWindowHit { Client, Left, Right, Bottom, BottomLeft, BottomRight };

/// Hit-testing of the main window at client point (x, y) with client size `width` x `height` and the size
/// grip at `grip` (empty when there is no grip picture): the triangle of the grip below its diagonal
/// resizes from the bottom-right corner; the bottom 4 rows the bottom edge (the bottom-left corner in
/// their first 12 columns); the left 3 columns the left edge (the bottom-left corner in the last 12 rows);
/// the right 3 columns the right edge; everything else is client area. Pure; any thread.
MainWindowHit hitTestMainWindow(int x, int y, int width, int height, const Rect& grip);

}  // namespace quorvalen
