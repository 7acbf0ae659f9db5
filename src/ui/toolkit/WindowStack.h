#pragma once

#include "base/Vector.h"
#include "ui/toolkit/StackPlan.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <unordered_map>
#include <vector>

class QWidget;

namespace quorvalen {

class StackWindow;

/// Chat windows docked one under another, edge to edge at one width, that move, minimise, stack and show
/// in the taskbar as one window. The stack's window (a frameless top-level StackWindow) holds the members
/// as child widgets, the top member first; the taskbar entry carries the title of the active member, or
/// of the top one. Members may implement StackMember to take part in collapsing and fitting.
///
/// UI thread only. A stack lives from create() to destroy() and does not go away when it becomes empty.
/// Every member belongs to at most one stack; a member widget destroyed by its owner leaves its stack on
/// its own. Members are never owned by the stack: they leave it as hidden top-level windows.
class WindowStack {
public:
    /// Makes a stack for a first window (taken out of its old stack, which is laid out again), at that
    /// window's place on the screen (on the work area whole), and appends it to the list of all stacks.
    static WindowStack* create(QWidget* window);

    /// Takes the stack out of the list, clears current() when it names it, lets every member go (last
    /// first, no layout) and destroys it. Its window goes at the next return to the event loop, as this
    /// may run inside one of that window's events. Nothing for null.
    static void destroy(WindowStack* stack);

    /// The stack the window is a member of, or null.
    static WindowStack* find(const QWidget* window);

    /// Every stack, in creation order (a copy).
    static Vector<WindowStack*> all();

    /// The stack that receives new chat windows, or null; cleared when that stack is destroyed.
    static WindowStack* current();
    static void setCurrent(WindowStack* stack);

    /// The first stack, in creation order, that a window whose top edge is near the probe may dock under:
    /// its window is not minimised; its bottom member (when it has one) is shown with no window above it
    /// covering it (other than the window of `except`); its bottom lies in [probe top, probe bottom); its
    /// span [left, right) overlaps the probe's (either left edge inside the other span, or the probe's
    /// right edge inside the stack's). Null when none does. The probe's edges are half-open: right = x +
    /// width, bottom = y + height. The stack named by `except` (the one being dragged) is never its own
    /// target.
    static WindowStack* findDockTarget(const QRect& probe, const WindowStack* except = nullptr);

    /// The rectangles' part of that test: the stack rectangle's bottom lies in the probe's rows and their
    /// spans overlap. Pure.
    static bool reachesProbe(const QRect& stack, const QRect& probe);

    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;

    /// Appends the window at the bottom (nothing when it is a member already). A member of another stack
    /// leaves that one first, laid out again when relayout is set. A shown window stays shown.
    void addWindow(QWidget* window, bool relayout);

    /// Lets a member go (nothing for a window of another stack or none): it becomes a hidden top-level
    /// window at its place on the screen, with the window flags it had before it joined. When it was the
    /// active member (or there was none), the role goes to one of the others by the stack's rule (see
    /// handOnActive). The caller shows it when it should stay on screen.
    void removeWindow(QWidget* window, bool relayout);

    bool isFirst(const QWidget* window) const;
    /// Its position from the top, -1 when it is no member.
    int indexOf(const QWidget* window) const;
    /// The top member, or null.
    QWidget* firstWindow() const;
    const Vector<QWidget*>& members() const { return members_; }
    /// The member that was active last, or null.
    QWidget* activeWindow() const { return active_; }

    /// Lays the members out as they are (see StackPlan, StackChange::Members): one under another from the
    /// window's top at its width, a collapsed one at its caption's height, an open one at its own height;
    /// the window takes their sum (a maximized one shares its height out instead), no narrower than
    /// leastWidth(), and stays within the work area when that changes its size; bottom() becomes top() plus
    /// the members' heights. The window keeps leastSize() as its minimum (the window manager offers no
    /// smaller one). While the window is minimized it keeps its size, which would restore it, and takes the
    /// members' at its restore.
    void layout();

    /// Lays the stack out on the next turn of the event loop, unless a layout or a fit comes first: a member
    /// that joins and the fit that follows it make one change of the window's size, not two (the first of
    /// which could take the window past the work area, or move it further than the fit needs).
    void layoutSoon();

    /// The widest minimum width among the members: the least width at which every member spans the stack's
    /// window; 1 for an empty stack.
    int leastWidth() const;
    /// That width, and the members' least heights added up: every member keeps its caption in the window,
    /// an open member its least height.
    QSize leastSize() const;

    /// A member's least size may have changed (a room's occupant list was dragged wider or narrower, a
    /// member collapsed), or the window has just come on the screen: the window's minimum follows at once,
    /// and a window now smaller grows to it.
    void followLeastSize();

    /// The window and every member below it leave this stack and form a new one, in order; both are laid
    /// out. When the active member left with them (or there was none), the role goes to one of the members
    /// left by the rule (see handOnActive). A mouse button held while it happens (a drag tearing the window
    /// off) keeps sending the pointer to the new stack's window until it is released. Null when the window
    /// is no member.
    WindowStack* splitAt(QWidget* window);

    /// Moves every member of the other stack, in order, to the bottom of this one and lays this one out.
    /// The emptied stack is left for the caller to destroy.
    void merge(WindowStack* other);

    /// Records the member as active (none for a window that is no member) and updates the title. When that
    /// changes which member is active, every member is told (StackMember::activeMemberChanged). For the
    /// user's choice or the program's; the stack's own rule hands the role on by itself.
    void setActiveWindow(QWidget* window);

    /// As setActiveWindow, for a member the user carried (torn off, docked): a collapsed one takes the role
    /// only when no member is open, else the open member nearest to it (below, else above) does.
    void setActiveWindowNear(QWidget* window);

    /// The role goes back, quietly, to the member that had it before a press on another member's title made
    /// that one the active member, which has left the stack since (torn off by the same press): the user went
    /// on typing in neither. Nothing for a window that is no member.
    void handActiveBack(QWidget* member);

    /// The stack window's title, its taskbar text: the active member's title, or the top member's when
    /// none is active. Nothing for an empty stack.
    void updateTitle();

    /// Raises the stack's window above the other windows.
    void bringToTop();

    /// Fits the stack into the work area (StackChange::FitWorkArea): the active member opens, the stack moves
    /// up as far as it must, and only where that is not enough do the others collapse, in order from the
    /// top. Laid out at once; a maximized window keeps its size and shares it out. With `anchor` (the member
    /// whose title the user clicked), the window moves so that the anchor's title stays where it is on the
    /// screen as the members above it fold, as far as the work area allows: a double-click's second click
    /// lands on it again.
    void fitToWorkArea(const QWidget* anchor = nullptr);

    /// Puts the stack's window with its top-left corner at the point, at its width, as the members need it
    /// (StackChange::Placed): on the work area whole, moved as little as it must. Nothing while minimized or
    /// held by the window manager.
    void placeAt(QPoint topLeft);

    /// The member folds to its caption (nothing when it must stay open or is no member) and the stack is
    /// laid out; when it was the active member, the role goes on by the rule (see handOnActive).
    void collapseMember(QWidget* member);

    /// Minimizes the stack's window. An active member that is collapsed while another is open hands the role
    /// on first, so that the keys are in an open chat when the window comes back.
    void minimize();
    /// Brings the stack's window back from minimized as the window manager held it: a maximized stack comes
    /// back maximized. A window that is not minimized is left as it is.
    void restore();

    /// The window manager keeps the stack's window maximized, in both directions or in one.
    bool maximized() const;

    /// The window's geometry as a normal window (held by the window manager in no direction): where it is now,
    /// or, while it is maximized or minimized, where it was the last time it was normal, at the width it had
    /// then and the members' heights there (as Qt's normalGeometry, which a window manager's maximize does not
    /// tell Qt of). The place to keep for new chats.
    QRect normalGeometry() const;

    /// A member's height open in the normal window: its height there now, or, while the window is maximized or
    /// the member collapsed, the one it had there; 0 for a window that is no member.
    int normalOpenHeight(const QWidget* member) const;

    /// Asks the window system to activate the stack's window for the program (not a click of the user's):
    /// see pressActivatedWindow.
    void activateWindow();

    /// Asks the window system to activate the stack's window, which the user has just carried a chat into
    /// (torn off, or docked) out of the window `from`: the keys the user types at once reach its active chat
    /// (StackWindow).
    void activateForCarry(QWidget* from);

    /// The mouse press being delivered now is the one that activated the stack's window: the window system
    /// activated it of its own accord (a click on an inactive window) and no other input reached the window
    /// in between. A press that came after the program's own activation, or after any other input, is not.
    bool pressActivatedWindow() const;

    /// The window manager's answer to a restore from maximized is still awaited (see restoreNormal): a move
    /// or size it gives the window meanwhile is answered with the stack's own place again.
    bool awaitsRestoreAnswer() const {
        return restoring_ && restoreStarted_.elapsed() <= kRestoreSettleTime;
    }

    /// Set while the stack places its members, or is about to (see layoutSoon): a member resized or moved
    /// meanwhile does not lay the stack out again.
    bool placingMembers() const { return placing_ || layoutDue_; }

    /// Whether a window of the rectangle's height added at the bottom keeps the stack above the work area's
    /// bottom; with collapsed, as if every member were collapsed to its minimum height.
    bool fitsWorkArea(const QRect& rect, bool collapsed) const;

    /// The stack's rectangle on the screen: its window's geometry, with bottom = top + the members' heights
    /// at the last layout. right and bottom are exclusive.
    int left() const;
    int top() const;
    int right() const;
    int bottom() const;

    /// Moves the stack's left, top and right edges; the next layout() applies them.
    void setBounds(int left, int top, int right);

    /// The stack's window (minimise it, read its title; never delete it).
    QWidget* window() const;

private:
    /// A stack for the first window, taken out of its old stack, which is laid out again when `layOutOld`.
    WindowStack(QWidget* first, bool layOutOld);
    ~WindowStack();

    /// The member becomes a hidden top-level window at its place on the screen, with its own flags again.
    void letGo(QWidget* window);
    /// A member destroyed by its owner leaves the stack; the active role goes on by the rule, as it does when
    /// a member closes.
    void memberDestroyed(QWidget* window);
    /// Takes the member out of the members, the map and the active slot (and out of the window's watch
    /// while it is alive); returns the window flags it had before it joined.
    Qt::WindowFlags leave(QWidget* window, bool alive);

    /// The stack's window was given another size than the last layout gave it (by the window manager: a
    /// resize, a maximise, a tiling layout): the members share it out (StackChange::WindowSized). Each fit
    /// starts from the heights of the last layout, so a size the window passes through on its way leaves
    /// nothing behind; the answers to sizes the stack asked for itself change nothing.
    void fitToWindow();
    /// The stack's window left the minimized state: it takes the size its members need now.
    void restored();
    /// The window system changed how it holds the window: back from a maximize (in both directions or in
    /// one), the members take their normal states and heights again (restoreNormal).
    void followWindowState();
    /// The members take the states and heights they have in a normal window (each member's own, kept apart
    /// from what a maximized window gave it), and the window their sum at its normal place, on the work area
    /// (StackChange::Placed). The window manager's own answer to the restore may come after the size asked
    /// for: until the window system has the window where the plan put it, or the user handles it, a place or
    /// size of the window manager's is answered with the plan again (settleRestore), a few times at most.
    void restoreNormal();
    /// A move or size of the window while a restore settles (see restoreNormal).
    void settleRestore();
    /// A restore is settling: asked for less than kRestoreSettleTime ago and not settled yet.
    bool restoreSettling();
    /// The window moved: as a normal window, that is its normal place from now on.
    void followMove();
    /// The user handles the window (a press): a restore that has not settled yet is over.
    void userHandlesWindow();
    /// The plan for the change, from the members as they are now (their heights as the last layout gave
    /// them, for a change of the window's size; with `normal`, their states and heights in the normal window),
    /// the active member, the window (or the rectangle `at`, where the window is to go) and its work area.
    StackPlan plan(StackChange change, StackWindowState state, std::optional<QRect> at = std::nullopt,
                   bool normal = false) const;
    StackPlanRequest planRequest(StackChange change, StackWindowState state, std::optional<QRect> at,
                                 bool normal) const;
    /// How the window system holds the stack's window now (see maximizedDirections).
    StackWindowState windowState() const;
    /// Gives the members the plan's states and heights and the window its rectangle. `laysOut`: the heights
    /// are the stack's own from now on, which the next fit to a size of the window manager's starts from
    /// (a fit itself leaves them, so that a size the window passes through on its way leaves nothing behind).
    void apply(const StackPlan& plan, bool laysOut, StackWindowState state);
    /// The window is normal (held in no direction by the window system), at a size the stack gave it or the
    /// user did: its geometry, the members' states and the open members' heights are what they take again
    /// when they leave it maximized. Only here are they written.
    void noteNormal(const QRect& window);
    /// The member leaving a maximized window, or torn off it, takes its normal state and height (and the
    /// window's normal width) again.
    void giveNormalShape(QWidget* member);
    /// The member's shape for a plan: as it is now, or with `normal`, as it is in the normal window.
    StackMemberShape shapeOf(const QWidget* member, StackChange change, bool normal) const;
    /// The rule for the active role, one place for it: the active member at `from` gives the role up (it
    /// leaves, folds, or the stack minimizes), and the member nextActiveMember names over `collapsed` takes
    /// it, quietly (see StackMember::activeMemberChanged). `collapsed` holds the states of the members
    /// there are now and, when `from` leaves, its own at its old place (the members after it in the list
    /// are those after it now).
    void handOnActive(const std::vector<bool>& collapsed, int from, bool leaves);
    void setActive(QWidget* window, bool handedOn);
    /// The members' collapsed states, top first.
    std::vector<bool> collapsedStates() const;
    /// Move and size the stack's window, noting a new size as asked for. Nothing while it is minimized.
    void setWindowGeometry(const QRect& geometry);
    void noteAskedSize(const QSize& size);
    /// Makes least the window's minimum size, as far as the window is that large already (Qt would resize
    /// it otherwise); while the window is not on the screen, the minimum only comes down.
    void keepLeastSize(const QSize& least);

    /// How many sizes asked for are remembered while their answers are awaited.
    static constexpr std::size_t kAskedSizesKept = 8;

    Vector<QWidget*> members_;
    QWidget* active_ = nullptr;
    StackWindow* window_ = nullptr;
    int height_ = 0;
    /// Each member's height as the last layout placed it (not a fit to the window manager's size).
    std::unordered_map<const QWidget*, int> laidOutHeights_;
    /// What the stack keeps of a member as it is in the normal window, apart from what a maximized window
    /// gives it: whether it is collapsed there, and the height it has (or, collapsed, had) open there.
    struct NormalShape {
        bool collapsed = false;
        int openHeight = 0;
    };
    /// The window's geometry the last time it was normal, and each member's normal shape (a member that joined
    /// a maximized window: the shape it came with).
    QRect normalGeometry_;
    std::unordered_map<const QWidget*, NormalShape> normal_;
    /// The window system held the window (maximized, in both directions or one) at the last plan applied.
    bool heldLast_ = false;
    /// A restore from maximized is settling (see restoreNormal): since when, where the plan put the window,
    /// and how often it asked.
    bool restoring_ = false;
    QElapsedTimer restoreStarted_;
    QRect restorePlace_;
    int restoreAsks_ = 0;
    static constexpr int kRestoreAsks = 3;
    /// How long a window manager's answers to a restore may take to come, in milliseconds: later ones are its
    /// own or the user's (a size the user gives the window by its edges).
    static constexpr qint64 kRestoreSettleTime = 2000;
    /// A layout was asked for on the next turn of the event loop, and none came since.
    bool layoutDue_ = false;
    /// Set while apply places the members: a member that follows its own resize by laying its stack out
    /// must not size the window back meanwhile.
    bool placing_ = false;
    /// The sizes the stack asked its window to take whose answers from the window system have not come yet,
    /// oldest first; set while it asks.
    std::vector<QSize> askedSizes_;
    bool asking_ = false;

    friend class StackWindow;
};

}  // namespace quorvalen
