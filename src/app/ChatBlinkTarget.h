#pragma once

namespace quorvalen {

/// A chat window as the controller's blinking sees it: whether it flashes for unread messages, and the
/// icon of its title bar for each blink phase. The chat view implements it.
///
/// Thread: UI thread. Ownership: the controller borrows the views its hook lists for one tick.
class ChatBlinkTarget {
public:
    virtual ~ChatBlinkTarget() = default;
    virtual bool isFlashing() const = 0;
    /// Turns flashing on or off (the view shows its unread state itself).
    virtual void setFlashing(bool flash) = 0;
    /// The title bar's icon for the phase: the view's own caption icon while `on`, picture 5057 otherwise.
    /// The caption is laid out again only when its icon changed.
    virtual void showBlinkPhase(bool on) = 0;
};

}  // namespace quorvalen
