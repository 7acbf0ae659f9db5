// The one plan of a window stack's layout, as tables: the members' states and heights and the window's
// rectangle for each way a stack changes, in each state of its window; which member takes the active role
// from one that gives it up; and where a window grows and is kept on the screen.
#include "ui/toolkit/StackPlan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorvalen {

void PrintTo(const Rect& rect, std::ostream* out) {
    *out << "(" << rect.left << "," << rect.top << " to " << rect.right << "," << rect.bottom << ")";
}

namespace {

constexpr int kCaption = 35;
constexpr int kLeast = 180;

/// A chat's shape: open at `height`, or collapsed to its caption wanting `height` once it opens.
StackMemberShape chat(bool collapsed, int height, int leastWidth = 240) {
    StackMemberShape shape;
    shape.collapsed = collapsed;
    shape.caption = kCaption;
    shape.least = kLeast;
    shape.height = collapsed ? kCaption : height;
    shape.wanted = height;
    shape.leastWidth = leastWidth;
    return shape;
}
StackMemberShape open(int height, int leastWidth = 240) { return chat(false, height, leastWidth); }
StackMemberShape folded(int wanted) { return chat(true, wanted); }
/// One that must stay open (a video call shows): its caption is its whole height.
StackMemberShape keptOpen(int height) {
    StackMemberShape shape = open(height);
    shape.mayCollapse = false;
    shape.caption = height;
    shape.least = height;
    return shape;
}

/// A work area of 1280 x 760 under a 40-pixel panel at the top.
constexpr Rect kWork{0, 40, 1280, 800};

struct Case {
    const char* name;
    std::vector<StackMemberShape> members;
    int active;
    Rect window;
    StackWindowState state;
    StackChange change;
    std::vector<bool> collapsed;
    std::vector<int> heights;
    Rect planned;
    int anchor = -1;
};

TEST(StackPlanTest, EachChangeTilesTheWindowAndKeepsItOnTheWorkArea) {
    using S = StackWindowState;
    using C = StackChange;
    const Case cases[] = {
        // The members keep their heights; the window takes their sum, no narrower than the widest least width.
        {"members kept", {open(200), folded(300), open(250, 355)}, 2, {100, 100, 400, 300}, S::Normal, C::Members,
         {false, true, false}, {200, kCaption, 250}, {100, 100, 455, 585}},
        // A member joins low on the screen: the window moves up rather than run off the work area's bottom.
        {"grown low moves up", {folded(280), open(280)}, 1, {100, 700, 500, 735}, S::Normal, C::Members,
         {true, false}, {kCaption, 280}, {100, 485, 500, 800}},
        // Widened at the work area's right edge: it moves left as far as it must.
        {"widened at the right edge", {open(200, 355)}, 0, {1000, 100, 1280, 300}, S::Normal, C::Members,
         {false}, {200}, {925, 100, 1280, 300}},
        // Moved by the user partly off the bottom and not resized by the plan: left where the user put it.
        {"same size stays where the user put it", {open(200)}, 0, {100, 700, 400, 900}, S::Normal, C::Members,
         {false}, {200}, {100, 700, 400, 900}},
        // Higher than the work area (a dock of two tall stacks): at its top, the active chat gives up height.
        {"taller than the work area", {open(500), open(500)}, 0, {100, 100, 400, 600}, S::Normal, C::Members,
         {false, false}, {260, 500}, {100, 40, 400, 800}},
        // A chat that once filled a maximized window joins a normal stack active: no higher than the work area,
        // it gives up the height first, and nothing collapses while that is enough.
        {"a maximized height joins", {open(300), open(760)}, 1, {100, 40, 400, 340}, S::Normal, C::Members,
         {false, false}, {300, 460}, {100, 40, 400, 800}},
        // Even the least heights do not fit: the others collapse from the top.
        {"least heights past the work area", {open(300), open(300), open(300), open(300), open(300)}, 4,
         {100, 40, 400, 340}, S::Normal, C::Members, {true, false, false, false, false},
         {kCaption, kLeast, kLeast, kLeast, kLeast}, {100, 40, 400, 795}},
        // Sized by the window manager past the work area's height: the work area's height.
        {"sized past the work area", {open(300)}, 0, {100, 40, 400, 1000}, S::Normal, C::WindowSized, {false},
         {760}, {100, 40, 400, 800}},
        // The active chat folds (the member's own flag): the window shrinks in place.
        {"a fold shrinks in place", {folded(300), open(200)}, 1, {100, 100, 400, 600}, S::Normal, C::Members,
         {true, false}, {kCaption, 200}, {100, 100, 400, 335}},

        // A click on a collapsed title of a stack at the bottom: the chat opens and the stack moves up, the
        // others staying collapsed.
        {"opened low", {folded(280), folded(280), folded(280)}, 1, {100, 695, 500, 800}, S::Normal,
         C::FitWorkArea, {true, false, true}, {kCaption, 280, kCaption}, {100, 450, 500, 800}},
        // Moving up is not enough: the others collapse from the top until it fits.
        {"others collapse from the top", {open(300), open(300), folded(400)}, 2, {100, 40, 400, 110}, S::Normal,
         C::FitWorkArea, {true, false, false}, {kCaption, 300, 400}, {100, 40, 400, 775}},
        {"every other collapses", {open(300), open(300), folded(650)}, 2, {100, 40, 400, 110}, S::Normal,
         C::FitWorkArea, {true, true, false}, {kCaption, kCaption, 650}, {100, 40, 400, 760}},
        // One that must stay open keeps its height; the next one collapses instead.
        {"a kept-open member is passed over", {keptOpen(300), open(300), folded(400)}, 2, {100, 40, 400, 110},
         S::Normal, C::FitWorkArea, {false, true, false}, {300, kCaption, 400}, {100, 40, 400, 775}},
        // An open height taller than the whole work area (taken in a maximized window): what is left.
        {"taller than the work area alone", {folded(300), folded(1000)}, 1, {100, 300, 400, 370}, S::Normal,
         C::FitWorkArea, {true, false}, {kCaption, 760 - kCaption}, {100, 40, 400, 800}},
        // The clicked collapsed title low in a tall stack: the open chat above folds to make room, and the
        // window moves down so that the title stays under the pointer, as far as the work area allows.
        {"a low title clicked stays under the pointer", {open(690), folded(446), folded(300)}, 1,
         {100, 40, 500, 800}, S::Normal, C::FitWorkArea, {true, false, true}, {kCaption, 446, kCaption},
         {100, 284, 500, 800}, 1},
        {"a title clicked below a tall chat", {open(700), folded(200)}, 1, {100, 40, 500, 775}, S::Normal,
         C::FitWorkArea, {true, false}, {kCaption, 200}, {100, 565, 500, 800}, 1},
        // Fitting a stack the user left partly off the right edge brings it back.
        {"fitted back from the right edge", {open(200)}, 0, {1200, 100, 1500, 300}, S::Normal, C::FitWorkArea,
         {false}, {200}, {980, 100, 1280, 300}},

        // Maximized, the window keeps its size: a member joining takes the height from the active one.
        {"maximized, a member joins", {open(760), open(280)}, 0, {0, 40, 1280, 800}, S::Maximized, C::Members,
         {false, false}, {480, 280}, {0, 40, 1280, 800}},
        // The last open chat folds in a maximized window: it opens again to fill it.
        {"maximized, the last open one folds", {folded(760), folded(300)}, 0, {0, 40, 1280, 800}, S::Maximized,
         C::Members, {false, true}, {760 - kCaption, kCaption}, {0, 40, 1280, 800}},
        // A click on a collapsed title: it opens, the others collapse where it does not fit, and it fills the
        // window.
        {"maximized, a title clicked", {open(725), folded(300)}, 1, {0, 40, 1280, 800}, S::Maximized,
         C::FitWorkArea, {true, false}, {kCaption, 760 - kCaption}, {0, 40, 1280, 800}},
        {"maximized, one opens beside the others", {open(300), folded(200), open(200)}, 1, {0, 40, 1280, 800},
         S::Maximized, C::FitWorkArea, {false, false, false}, {300, 260, 200}, {0, 40, 1280, 800}},

        // Maximized in one direction: the window system holds that extent. Held vertically, the members share
        // the height out, and the window takes its width as a normal one (a member leaves, one wider joins).
        {"maximized vertically, a member leaves", {open(300)}, 0, {100, 40, 400, 800}, S::MaximizedVertically,
         C::Members, {false}, {760}, {100, 40, 400, 800}},
        {"maximized vertically, a wider member joins", {open(725), open(200, 355)}, 0, {1000, 40, 1280, 800},
         S::MaximizedVertically, C::Members, {false, false}, {560, 200}, {925, 40, 1280, 800}},
        // Held horizontally: the window keeps its width and takes its members' height, on the work area.
        {"maximized horizontally, a member joins low", {open(300), open(200)}, 1, {0, 500, 1280, 800},
         S::MaximizedHorizontally, C::Members, {false, false}, {300, 200}, {0, 300, 1280, 800}},
        {"maximized horizontally, a member leaves", {open(300)}, 0, {0, 300, 1280, 800}, S::MaximizedHorizontally,
         C::Members, {false}, {300}, {0, 300, 1280, 600}},

        // The window system sizes the window: the active member takes what it gains or loses first, then the
        // others bottom up, none below its least height.
        {"sized taller", {open(200), open(200)}, 0, {100, 100, 400, 600}, S::Normal, C::WindowSized,
         {false, false}, {300, 200}, {100, 100, 400, 600}},
        // Lower than every least height: the window keeps them all open and grows back to their sum.
        {"sized below three least heights", {open(200), open(200), open(200)}, 2, {100, 100, 400, 400},
         S::Normal, C::WindowSized, {false, false, false}, {kLeast, kLeast, kLeast}, {100, 100, 400, 640}},
        {"sized shorter", {open(300), open(300)}, 0, {100, 100, 400, 550}, S::Normal, C::WindowSized,
         {false, false}, {kLeast, 270}, {100, 100, 400, 550}},
        // Every member collapsed and the window sized taller: the active one opens to take it.
        {"sized taller all collapsed", {folded(300), folded(300)}, 0, {100, 100, 400, 400}, S::Normal,
         C::WindowSized, {false, true}, {265, kCaption}, {100, 100, 400, 400}},
        // Smaller than the least size: the window grows to it, on the work area.
        {"sized below its least size", {open(300), folded(300)}, 0, {100, 700, 400, 800}, S::Normal,
         C::WindowSized, {false, true}, {kLeast, kCaption}, {100, 585, 400, 800}},

        // Placed by the program past the work area's right edge, or above and left of it: it comes onto it
        // whole, at its size.
        {"placed past the right edge", {open(200)}, 0, {1200, 100, 1500, 300}, S::Normal, C::Placed, {false},
         {200}, {980, 100, 1280, 300}},
        {"placed above and left", {open(200), folded(300)}, 0, {-50, 0, 250, 235}, S::Normal, C::Placed,
         {false, true}, {200, kCaption}, {0, 40, 300, 275}},

        // Minimized, the window stays as it is; the members are planned for its restore.
        {"minimized", {open(200), open(200)}, 0, {100, 100, 400, 300}, S::Minimized, C::Members,
         {false, false}, {200, 200}, {100, 100, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StackPlanRequest request;
        request.members = c.members;
        request.active = c.active;
        request.window = c.window;
        request.state = c.state;
        request.workArea = kWork;
        request.change = c.change;
        request.anchor = c.anchor;
        const StackPlan plan = planStack(request);
        EXPECT_EQ(plan.collapsed, c.collapsed);
        EXPECT_EQ(plan.heights, c.heights);
        EXPECT_EQ(plan.window, c.planned);
    }
}

TEST(StackPlanTest, TheActiveRoleGoesToAnOpenMemberNearestBelowElseAbove) {
    struct RoleCase {
        const char* name;
        std::vector<bool> collapsed;
        int from;
        bool leaves;
        int next;
    };
    const RoleCase cases[] = {
        {"open below", {false, true, false, false}, 1, true, 2},
        {"collapsed below, open above", {false, true, false, true}, 2, true, 0},
        {"the bottom leaves", {false, true, true, true, false}, 4, true, 0},
        {"nothing open, leaving: a collapsed one below", {true, true, true}, 1, true, 2},
        {"nothing open, leaving the bottom: above", {true, true, true}, 2, true, 1},
        {"folded, another open", {false, false, true}, 1, false, 0},
        {"folded, nothing else open: it stays", {true, true, true}, 1, false, 1},
        {"the last one leaves", {false}, 0, true, -1},
    };
    for (const RoleCase& c : cases) {
        EXPECT_EQ(nextActiveMember(c.collapsed, c.from, c.leaves), c.next) << c.name;
    }
}

TEST(StackPlanTest, AWindowGrowsTowardTheSideWithRoomAndIsKeptOnTheWorkArea) {
    const Rect work{0, 0, 1280, 800};
    const Rect mainWindow{510, 50, 800, 700};
    struct WidthCase {
        const char* name;
        Rect rect;
        std::vector<Rect> keepClear;
        Rect widened;
    };
    const WidthCase cases[] = {
        {"to the right", {210, 100, 450, 380}, {}, {210, 100, 565, 380}},
        {"not over the main window: to the left", {210, 100, 510, 380}, {mainWindow}, {155, 100, 510, 380}},
        {"the work area's right edge: to the left", {1000, 100, 1280, 380}, {}, {925, 100, 1280, 380}},
        {"no room either side: moved into the area", {20, 100, 310, 380}, {mainWindow, {0, 0, 20, 800}},
         {20, 100, 375, 380}},
        {"wide enough", {210, 100, 600, 380}, {mainWindow}, {210, 100, 600, 380}},
    };
    for (const WidthCase& c : cases) {
        EXPECT_EQ(widenedToward(c.rect, 355, work, c.keepClear), c.widened) << c.name;
    }
    EXPECT_EQ(keptInWorkArea({100, 700, 400, 980}, work), (Rect{100, 520, 400, 800}));
    EXPECT_EQ(keptInWorkArea({1100, 100, 1400, 300}, work), (Rect{980, 100, 1280, 300}));
    EXPECT_EQ(keptInWorkArea({100, 100, 400, 1000}, work), (Rect{100, 0, 400, 900})) << "taller: at the top";
    EXPECT_EQ(keptInWorkArea({-50, -20, 200, 100}, work), (Rect{-50, -20, 200, 100})) << "never down or right";
}

}  // namespace
}  // namespace quorvalen
