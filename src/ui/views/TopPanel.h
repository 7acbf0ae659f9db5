#pragma once

#include "ui/toolkit/ButtonsPanelListener.h"
#include "ui/toolkit/Rect.h"

#include <QWidget>

namespace quorvalen {

class ButtonsPanel;
class TopPanelListener;

/// The strip at the top of the main window: the logo (picture 5017) and, 5 pixels from the right and top
/// edges, the menu button (command 55100, pictures 5155 and 5154). A press on a hidden spot of the logo
/// (x 100 to 114, y 33 to 50) reports a transient button of command 55405.
///
/// Thread: UI thread. Ownership: a Qt child of the main window; owns its button row; the listener is
/// borrowed and may be null (nothing is reported).
class TopPanel : public QWidget, public ButtonsPanelListener {
public:
    static constexpr int kMenuCommand = 55100;
    static constexpr int kHiddenSpotCommand = 55405;

    explicit TopPanel(QWidget* parent, TopPanelListener* listener = nullptr);

    void setListener(TopPanelListener* listener) { listener_ = listener; }
    ButtonsPanel* menuPanel() const { return menuPanel_; }
    const Rect& logoRect() const { return logoRect_; }

    void onButtonClicked(ButtonsPanel* panel, Button* button) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TopPanelListener* listener_ = nullptr;
    Rect logoRect_;
    ButtonsPanel* menuPanel_ = nullptr;
};

}  // namespace quorvalen
