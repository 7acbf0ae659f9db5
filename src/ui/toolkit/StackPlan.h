#pragma once

#include "ui/toolkit/Rect.h"

#include <vector>

namespace quorvalen {

/// What a plan knows of one member of a window stack.
struct StackMemberShape {
    /// Collapsed to its caption now: the member's own state.
    bool collapsed = false;
    /// It may collapse (false while it must stay open, as a chat showing a video call does).
    bool mayCollapse = true;
    /// Its height collapsed: its caption's.
    int caption = 1;
    /// The least height it can be given open.
    int least = 1;
    /// The height it has now when open (as the stack last gave it, or as it sized itself since).
    int height = 1;
    /// The height it wants once it opens: the one it had before it collapsed, or its height when open.
    int wanted = 1;
    /// The least width it can be given.
    int leastWidth = 1;
};

/// The stack's window as the window system keeps it. A window manager may maximize a window in one
/// direction only: it then holds that extent of the window, and the plan the other.
enum class StackWindowState { Normal, Maximized, MaximizedVertically, MaximizedHorizontally, Minimized };

/// Why a stack is planned.
enum class StackChange {
    /// The members keep their heights (one joined, left, collapsed, or sized itself): the window takes
    /// their sum.
    Members,
    /// The window system gave the window another size (the user dragged an edge, a maximise, a restore):
    /// the members share it out.
    WindowSized,
    /// The active member opens, and the stack fits the work area: it moves up, and only where that is not
    /// enough do the other members collapse, in order from the top.
    FitWorkArea,
    /// The program put the window at a new place (a chat torn off under the pointer, a stack given back from
    /// maximized at its own size): the members keep their heights, and the window comes onto the work area
    /// whole, moved as little as it must.
    Placed,
};

struct StackPlanRequest {
    /// Top first.
    std::vector<StackMemberShape> members;
    /// The active member's index; -1 for none.
    int active = -1;
    /// The window's rectangle now.
    Rect window;
    StackWindowState state = StackWindowState::Normal;
    /// The work area of the screen the window is on.
    Rect workArea;
    StackChange change = StackChange::Members;
    /// For FitWorkArea: the member whose top stays where it is on the screen as the others fold or open (the
    /// title the user clicked, so that a second click lands on it again), where the work area allows; -1:
    /// the window's top stays.
    int anchor = -1;
};

/// Every member's state and height, top first, and the window's rectangle: the members tile the window.
struct StackPlan {
    std::vector<bool> collapsed;
    std::vector<int> heights;
    Rect window;
};

/// The one place a stack's layout is decided. The members tile the window at its width (no narrower than
/// the widest member's least width); a collapsed member is its caption's height, an open one no less than
/// its least height.
/// - Normal: the window is as high as its members, and never higher than the work area: where they would be,
///   the open members give up height (the active one first, then the others bottom up, none below its least
///   height), then the others collapse from the top, and an active member taller than the whole work area is
///   given what is left. Whenever the plan gives the window another size (or fits it to the work area), it
///   stays within the work area: it moves up or left before it runs off, as far as the work area's top and
///   left edge; a placed window comes onto it whole. Only to fit the work area do other members collapse,
///   and only where moving is not enough.
/// - Maximized: the window keeps its size and the members share its height; with every member collapsed
///   the active one (else the bottom one) opens to fill it. Maximized vertically: the window keeps its top
///   and height, which the members share so, and takes its width as a normal one does. Maximized
///   horizontally: the window keeps its left and width, and takes its height as a normal one does.
/// - Minimized: the window keeps its size and place (changing either would restore it); the members are
///   planned as for Normal.
/// Pure; any thread.
StackPlan planStack(const StackPlanRequest& request);

/// The rectangle moved up and left as far as needed to lie within the work area, never above its top or
/// left of its left edge (a rectangle larger than the area sticks out at the bottom or the right). Pure.
Rect keptInWorkArea(const Rect& rect, const Rect& work);

/// The rectangle moved onto the work area whole: up and left as keptInWorkArea, and down and right where it
/// lies above the area's top or left of its left edge. Pure.
Rect placedInWorkArea(const Rect& rect, const Rect& work);

/// The rectangle grown to the width, toward the side with room: its left edge kept where the grown part
/// stays in the work area and covers none of `keepClear`, else its right edge kept where that holds on the
/// left, else its left edge kept and the whole moved left into the work area. Unchanged when it is that
/// wide already. Pure.
Rect widenedToward(const Rect& rect, int width, const Rect& work, const std::vector<Rect>& keepClear = {});

/// The member that takes the active role from member `from` as it gives the role up: an open member, the
/// nearest below it, else the nearest above; when no other member is open, `from` itself when it stays
/// (it folded, or its stack minimized), else (it leaves) a collapsed one, the nearest below, else above.
/// Indexes count with `from` still in the list; -1 when nobody is left. Pure.
int nextActiveMember(const std::vector<bool>& collapsed, int from, bool leaves);

}  // namespace quorvalen
