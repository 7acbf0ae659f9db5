#pragma once

namespace quorvalen {

/// What a window docked into a WindowStack answers to its stack. A member widget that does not implement
/// it still docks, lays out and moves with the stack, but gives no heights and never collapses or expands.
/// Called on the UI thread only, by the stack or by the member's own code.
class StackMember {
public:
    virtual ~StackMember() = default;

    /// The height the member keeps when collapsed (its caption alone, or more while it must stay open).
    virtual int stackMinimumHeight() const = 0;

    /// The height it has when expanded (the one it had before it collapsed, or its current one).
    virtual int stackPreferredHeight() const = 0;

    /// Shrinks to its collapsed height (nothing when it already is, or must stay open). The member resizes
    /// itself and keeps its width; the stack lays its members out afterwards.
    virtual void collapse() = 0;

    /// Grows back to its expanded height (nothing when it is not collapsed), as for collapse().
    virtual void expand() = 0;

    /// Its stack or its place in it changed: it reads whether it is now the first member and adapts.
    virtual void stackChanged() = 0;

    /// Another member, or none, became its stack's active one (WindowStack::setActiveWindow), or this one
    /// did: it reads whether it is the active member now and adapts (draws itself so, takes the keys).
    virtual void activeMemberChanged() = 0;
};

}  // namespace quorvalen
