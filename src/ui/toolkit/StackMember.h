#pragma once

class QWidget;

namespace quorvalen {

/// What a window docked into a WindowStack answers to its stack. A member widget that does not implement
/// it still docks, lays out and moves with the stack, but never collapses and keeps its widget's minimum.
/// The stack alone gives its members their heights (see StackPlan): a member changes its state, never its
/// size, for the stack. Called on the UI thread only, by the stack or by the member's own code.
class StackMember {
public:
    virtual ~StackMember() = default;

    /// The height the member keeps when collapsed (its caption), or, while it must stay open (and does not
    /// collapse), its current height.
    virtual int stackMinimumHeight() const = 0;

    /// The height it wants open: the one it had before it collapsed, or its current one.
    virtual int stackPreferredHeight() const = 0;

    /// The least height it can be given open, also while it is collapsed (what it needs once it opens).
    virtual int stackLeastOpenHeight() const = 0;

    /// Collapsed to its caption: its own state, which collapse() and expand() alone change.
    virtual bool stackCollapsed() const = 0;

    /// Becomes collapsed, its caption alone showing (nothing when it already is, or must stay open). The
    /// stack gives it its caption's height right after.
    virtual void collapse() = 0;

    /// Opens again (nothing when it is not collapsed); the stack gives it its height right after.
    virtual void expand() = 0;

    /// Its stack or its place in it changed: it reads whether it is now the first member and adapts.
    virtual void stackChanged() = 0;

    /// The part of it that takes the keys while it is its stack's active member (its input, say), or null for
    /// the member itself. Keys the user types before the window system has given its window the activation
    /// the program asked for (the window was just torn off, or docked into) are handed to it.
    virtual QWidget* stackKeyTarget() { return nullptr; }

    /// Another member, or none, became its stack's active one (WindowStack::setActiveWindow), or this one
    /// did: it reads whether it is the active member now and adapts (draws itself so, takes the keys).
    /// `handedOn`: the stack handed the role on by its rule as the active member left, folded or the stack
    /// minimized, which is no choice of the user's.
    virtual void activeMemberChanged(bool handedOn) = 0;
};

}  // namespace quorvalen
