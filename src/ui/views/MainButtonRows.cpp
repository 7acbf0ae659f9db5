/*
 * Joins two button panels to one listener: it fills them, turns a click into a command with a
 * screen rectangle, and maps a menu choice to the entry's value.
 */
#include "ui/views/MainButtonRows.h"

#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/PopupMenu.h"

namespace quorvalen {

MainButtonRows::MainButtonRows(ButtonsPanel* upper, ButtonsPanel* lower) : upper_(upper), lower_(lower) {
    upper_->setListener(this);
    lower_->setListener(this);
}

// Both panels are used here, so they must still exist when this object is destroyed.
MainButtonRows::~MainButtonRows() {
    upper_->setListener(nullptr);
    lower_->setListener(nullptr);
}

void MainButtonRows::setUpperButtons(const Vector<Button>& buttons) { upper_->setButtons(buttons); }

void MainButtonRows::setLowerButtons(const Vector<Button>& buttons) { lower_->setButtons(buttons); }

int MainButtonRows::showMenu(const Vector<MenuItem>& items, int x, int y, bool ownerDraw, int alignFlags) {
    const int chosen = showPopupMenu(items, x, y, ownerDraw, ownerDraw, alignFlags);
    // The popup answers with an index; a dismissed menu gives 0.
    return chosen >= 0 && chosen < items.count() ? items[static_cast<size_t>(chosen)].value : 0;
}

Rect MainButtonRows::screenRectOf(ButtonsPanel* panel, const Rect& buttonRect) const {
    if (panel == nullptr) {
        return buttonRect;
    }
    const QPoint topLeft = panel->mapToGlobal(QPoint(buttonRect.left, buttonRect.top));
    // With the panel at screen x 500, a button at left 10 maps to 510, so it moves by 500 and
    // keeps its size.
    return buttonRect.moved(topLeft.x() - buttonRect.left, topLeft.y() - buttonRect.top);
}

void MainButtonRows::onButtonClicked(ButtonsPanel* panel, Button* button) {
    if (listener_ != nullptr) {
        // The button may go with what the listener does: its command and place are taken first.
        const int command = button->commandId;
        const Rect place = screenRectOf(panel, button->rect);
        listener_->onMainButton(command, place);
    }
}

}  // namespace quorvalen
