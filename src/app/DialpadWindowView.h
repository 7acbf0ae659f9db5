#pragma once

#include "base/String.h"
#include "ui/toolkit/Rect.h"

namespace quorvalen {

class DialpadWindowView;

/// What the dial pad tells the controller: one of its actions on the number typed (read with
/// `DialpadWindowView::number`), or its "Rates" link. Thread: UI thread.
class DialpadViewListener {
public:
    virtual ~DialpadViewListener() = default;
    /// `command` is the button's command: `kCommandAdd`, `kCommandCall` (also Enter in the number),
    /// `kCommandChat` or `kCommandRates` of `DialpadWindowView`.
    virtual void onDialpadCommand(DialpadWindowView* view, int command) = 0;
};

/// The dial pad as the controller sees it: a small window in which the user types or taps a telephone
/// number and picks its country code. It knows nothing of calls; its actions go to its listener. Made hidden;
/// closing it only hides it; the number survives hiding.
///
/// Thread: UI thread. Ownership: the controller owns the window; the listener is borrowed and outlives it.
class DialpadWindowView {
public:
    static constexpr int kCommandAdd = 55212;
    static constexpr int kCommandCall = 55213;
    static constexpr int kCommandChat = 55214;
    static constexpr int kCommandRates = 55218;

    virtual ~DialpadWindowView() = default;
    /// The number typed, reduced to its digits with a leading "+" kept (`normalizePhoneNumber`).
    virtual String number() const = 0;
    /// The size the window asks for, as (0, 0, width, height).
    virtual Rect preferredRect() const = 0;
    virtual bool isShown() const = 0;
    /// Places the window at the rectangle (screen coordinates) and shows it active.
    virtual void showAt(const Rect& place) = 0;
    virtual void hideWindow() = 0;
};

}  // namespace quorvalen
