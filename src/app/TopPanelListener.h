#pragma once

namespace quorvalen {

class Button;
class ButtonsPanel;

/// What the strip at the top of the main window reports: its menu button (command 55100) and a click on
/// the logo's hidden spot (a transient button of command 55405), with the meaning of a click in a button row.
/// Thread: UI thread. The button is valid only during the call.
class TopPanelListener {
public:
    virtual ~TopPanelListener() = default;
    virtual void onTopPanelButton(ButtonsPanel* panel, const Button& button) = 0;
};

}  // namespace quorvalen
