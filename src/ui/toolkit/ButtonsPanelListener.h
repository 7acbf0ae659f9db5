#pragma once

namespace quorvalen {

class Button;
class ButtonsPanel;

/// Told of completed clicks on a button row.
///
/// Thread: UI thread. Ownership: the panel borrows its listener, which must outlive it or be replaced.
class ButtonsPanelListener {
public:
    virtual ~ButtonsPanelListener() = default;
    /// A normal, enabled button was pressed and released with the left button. The button belongs to the
    /// panel; it may be freed by what the listener does (`setButtons`, deleting the panel), so it is not to
    /// be used after the listener returns. Empty by default.
    virtual void onButtonClicked(ButtonsPanel* panel, Button* button) {
        (void)panel;
        (void)button;
    }
};

}  // namespace quorvalen
