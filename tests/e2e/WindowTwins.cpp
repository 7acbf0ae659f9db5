/*
 * Builds the program's own chat window and call toast in the test process, lays them out unseen,
 * and reads button places from the result. A twin has to be placed before it is asked: placing
 * sets the size, shows the widget with the on-screen part suppressed and lets Qt settle the
 * layout. The queries then read the button rows and shift their rectangles into window
 * coordinates. A missing button or hidden call row gives an empty rectangle or (-1, -1), so
 * callers must check before aiming input there.
 */
#include "e2e/WindowTwins.h"

#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/ManualTimerSource.h"
#include "ui/views/ChatView.h"
#include "ui/views/NotificationCall.h"

#include <QCoreApplication>

namespace e2e {

namespace {

quorvalen::RosterElementContainer contactNamed(const std::string& jid, const std::string& name) {
    quorvalen::RosterElementContainer contact(new quorvalen::RosterElement);
    contact->jid = quorvalen::String::fromUtf8(jid);
    contact->name = quorvalen::String::fromUtf8(name);
    contact->show = 1;
    contact->voice = true;
    return contact;
}

/// Shows a twin without putting it on the screen, so it gets its resize and layout.
void placeOffScreen(QWidget& widget, QSize size) {
    // Has to be set before show(), otherwise a real window would appear.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    // Layout work that Qt posted during the show is delivered here, so the rectangles read later
    // are final.
    QCoreApplication::processEvents();
}

const quorvalen::Button* findButton(const quorvalen::ButtonsPanel* panel, int command) {
    if (panel == nullptr || panel->isHidden()) {
        return nullptr;
    }
    for (const quorvalen::Button* button : panel->getButtons()) {
        // A button can stay in the panel's list with no width; it counts as absent, because there
        // is nothing to click.
        if (button->commandId == command && button->rect.width() > 0) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace

ChatTwin::ChatTwin(const std::string& jid, const std::string& name, const std::string& serviceDomain)
    : timers_(std::make_unique<ManualTimerSource>()) {
    quorvalen::ChatViewServices services;
    // The view gets pointers into this object. Both members are declared before view_, so they are
    // destroyed after it and stay valid for its whole life.
    services.timers = &timers_;
    services.calls = &calls_;
    services.serviceDomain = quorvalen::String::fromUtf8(serviceDomain);
    view_ = std::make_unique<quorvalen::ChatView>(contactNamed(jid, name), nullptr, std::move(services));
}

// Defined here because the header only forward declares ChatView, and unique_ptr needs the
// complete type to delete it.
ChatTwin::~ChatTwin() = default;

void ChatTwin::place(QSize size, std::optional<quorvalen::CallState> call) {
    // Stored before the view is shown, so that a callOf made during layout already answers with
    // the new state.
    calls_.call = std::move(call);
    placeOffScreen(*view_, size);
    view_->updateCaption();
    QCoreApplication::processEvents();
}

QPoint ChatTwin::centre(int command) const {
    // The tool row is searched first, so it wins if both rows show the same command.
    for (const quorvalen::ButtonsPanel* panel : {view_->buttonRow(), view_->callRow()}) {
        if (const quorvalen::Button* button = findButton(panel, command)) {
            return panel->mapTo(view_.get(), button->rect.toQRect().center());
        }
    }
    return {-1, -1};
}

QRect ChatTwin::callRowItem(int index) const {
    const quorvalen::ButtonsPanel* row = view_->callRow();
    if (row->isHidden() || index < 0 || index >= row->getButtons().count()) {
        return {};
    }
    // The button's rectangle is relative to its row. With the row at (0, 300), a button at (10, 5)
    // comes out at (10, 305).
    return row->getButtons()[index]->rect.toQRect().translated(row->mapTo(view_.get(), QPoint(0, 0)));
}

QRect ChatTwin::meters() const {
    const quorvalen::ButtonsPanel* row = view_->callRow();
    if (row->isHidden() || row->getButtons().count() == 0) {
        return {};
    }
    // The first button's right edge is where the meters begin: in a row 400 wide with that edge at
    // 40, they take the remaining 360.
    const int left = row->getButtons()[0]->rect.right;
    return QRect(row->mapTo(view_.get(), QPoint(left, 0)), QSize(row->width() - left, row->height()));
}

CallToastTwin::CallToastTwin(const std::string& name)
    : toast_(std::make_unique<quorvalen::NotificationCall>(contactNamed("twin@localhost", name), nullptr)) {}

CallToastTwin::~CallToastTwin() = default;

void CallToastTwin::place(QSize size) {
    placeOffScreen(*toast_, size);
    toast_->layoutToast(nullptr);
}

QRect CallToastTwin::button(int command) const {
    const quorvalen::ButtonsPanel* row = toast_->answerPanel();
    const quorvalen::Button* button = findButton(row, command);
    if (button == nullptr) {
        return {};
    }
    // geometry() is relative to the panel's parent, so this gives toast coordinates as long as the
    // panel is a direct child of the toast.
    return button->rect.toQRect().translated(row->geometry().topLeft());
}

QRect CallToastTwin::answerRow() const {
    return toast_->answerPanel()->geometry();
}

QImage CallToastTwin::picture() const {
    return toast_->grab().toImage();
}

}  // namespace e2e
