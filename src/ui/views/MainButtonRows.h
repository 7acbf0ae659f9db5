#pragma once

#include "app/ButtonRowsView.h"
#include "ui/toolkit/ButtonsPanelListener.h"

namespace quorvalen {

class ButtonsPanel;

/// The main window's two button rows as the controller drives them: fills the panels, reports their
/// clicks with the button's place on the screen and shows the menus they open.
///
/// Thread: UI thread. Ownership: the main window owns this object and the panels (which it outlives); the
/// listener is borrowed.
class MainButtonRows : public ButtonRowsView, public ButtonsPanelListener {
public:
    MainButtonRows(ButtonsPanel* upper, ButtonsPanel* lower);
    ~MainButtonRows() override;

    void setListener(ButtonRowsListener* listener) override { listener_ = listener; }
    void setUpperButtons(const Vector<Button>& buttons) override;
    void setLowerButtons(const Vector<Button>& buttons) override;
    int showMenu(const Vector<MenuItem>& items, int x, int y, bool ownerDraw, int alignFlags) override;
    Rect screenRectOf(ButtonsPanel* panel, const Rect& buttonRect) const override;

    void onButtonClicked(ButtonsPanel* panel, Button* button) override;

private:
    ButtonsPanel* upper_;
    ButtonsPanel* lower_;
    ButtonRowsListener* listener_ = nullptr;
};

}  // namespace quorvalen
