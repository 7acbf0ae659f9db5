// The chat window's tool row and call row, the room menu, the call's level meters and its video area.
#include "ui/views/ChatView.h"

#include "ui/views/VideoPanes.h"

#include "app/JoinedRooms.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/PopupMenu.h"

#include <QPlainTextEdit>

namespace quorvalen {

// Looked up afresh on every call, so leaving or joining a room shows at the next use; null means a
// one-to-one chat, no room service or a room that is not joined.
const MucInfo* ChatView::joinedRoom() const {
    if (!isRoom() || services_.joinedRooms == nullptr) {
        return nullptr;
    }
    return services_.joinedRooms->findRoom(contact_->jid);
}

// A value here implies that `services_.calls` is not null, which `stepMeters` relies on.
std::optional<CallState> ChatView::currentCall() const {
    if (services_.calls == nullptr || !contact_) {
        return std::nullopt;
    }
    return services_.calls->callOf(contact_.get());
}

// Runs again at each meter change, so it lays the window out only when the call row appears or
// goes. State 0 counts as no call.
void ChatView::updateButtons() {
    if (!contact_) {
        return;
    }
    if (const MucInfo* room = joinedRoom()) {
        // A room has no calls: its call row stays as it is.
        buttonRow_->setButtons(roomToolRow(*room, active_));
        update();
        return;
    }
    const std::optional<CallState> call = currentCall();
    buttonRow_->setButtons(contactToolRow(*contact_, call, active_, chatShownInVideo_, services_.serviceDomain));
    if (call && call->state != 0) {
        // `isHidden` asks about the row's own flag, not the window's. With `isVisible`, each
        // update in a hidden window would reset the meters and restart the timer.
        if (callRow_->isHidden()) {
            meters_ = CallMeters{};
            callStatsTimer_.start(this, kCallStatsTimer, kCallStatsDelay, kCallStatsDelay);
            callRow_->show();
            relayout();
        }
        callRow_->setButtons(quorvalen::callRow(*call, meters_, active_));
    } else if (!callRow_->isHidden()) {
        callStatsTimer_.stop();
        callRow_->hide();
        relayout();
    }
    update();
}

void ChatView::stepMeters() {
    const std::optional<CallState> call = currentCall();
    int input = 0;
    int output = 0;
    // Unchanged while the engine has no session for the call.
    if (!call || !services_.calls->levels(call->sessionId, input, output)) {
        return;
    }
    // Both steps run before the test: joined directly by `||`, a change in the send meter would
    // skip the receive meter.
    const bool sendChanged = stepMeter(meters_.sendLevel, meters_.sendValue, meters_.sendPeak, input);
    const bool receiveChanged = stepMeter(meters_.receiveLevel, meters_.receiveValue, meters_.receivePeak, output);
    if (sendChanged || receiveChanged) {
        updateButtons();
    }
}

// The room menu and the chat toggle are handled here; other commands go to the listener, and 0 is
// dropped.
void ChatView::onButtonClicked(ButtonsPanel*, Button* button) {
    const int command = button->commandId;
    if (command == kCommandRoomMenu) {
        openRoomMenu(*button);
        return;
    }
    if (command == kCommandChatInVideo) {
        toggleChatInVideo();
        return;
    }
    if (listener_ != nullptr && command != 0) {
        listener_->onContactCommand(contact_.get(), command);
    }
}

// `room` and `button` are read only before the menu opens, because its loop can run updates that
// replace the row's buttons or change the rooms.
void ChatView::openRoomMenu(const Button& button) {
    const MucInfo* room = joinedRoom();
    if (room == nullptr) {
        return;
    }
    const QPoint at = buttonRow_->mapToGlobal(QPoint(button.rect.left, button.rect.bottom));
    const Vector<MenuItem> items = roomMenu(room->affiliation);
    const int chosen = showPopupMenu(items, at.x(), at.y(), true, false, MenuAlignLeft | MenuAlignTop);
    // The menu's loop ran everything queued meanwhile: the window may have lost its listener since.
    if (chosen >= 0 && chosen < items.count() && listener_ != nullptr) {
        listener_->onContactCommand(contact_.get(), items[static_cast<std::size_t>(chosen)].value);
    }
}

// The flag flips first, since the input, the layout and the button row are all brought in line
// with it.
void ChatView::toggleChatInVideo() {
    chatShownInVideo_ = !chatShownInVideo_;
    updateMinimumSize();
    if (height() < minimumHeight()) {
        resize(width(), minimumHeight());
    }
    input_->setVisible(chatShownInVideo_);
    if (chatShownInVideo_) {
        input_->setFocus();
    }
    relayout();
    updateButtons();
}

// For a video call, state 1 empties the panes, any other nonzero state shows them, and 0 or no
// call hides them.
void ChatView::updateVideo() {
    const std::optional<CallState> call = currentCall();
    if (call && call->video && call->state == 1) {
        // A new video call starts from the waiting panes.
        videoOutput_->setPicture(QImage());
        videoFinder_->setPicture(QImage());
        return;
    }
    if (call && (!call->video || call->state != 0)) {
        // Only the first call after acceptance sets the panes up; later ones leave the size and
        // the layout alone.
        if (call->video && videoOutput_->isHidden()) {
            videoOutput_->show();
            videoFinder_->show();
            input_->setVisible(chatShownInVideo_);
            updateMinimumSize();
            if (height() < minimumHeight()) {
                resize(width(), minimumHeight());
            }
            relayout();
        }
        return;
    }
    // Without this test, each update of a contact with no call would pull the focus into the
    // input.
    if (!videoOutput_->isHidden()) {
        videoOutput_->hide();
        videoFinder_->hide();
        videoOutput_->setPicture(QImage());
        videoFinder_->setPicture(QImage());
        // Cleared so that the next video call starts with the input hidden.
        chatShownInVideo_ = false;
        input_->show();
        input_->setFocus();
        relayout();
    }
}

void ChatView::showPeerPicture(const QImage& picture) { videoOutput_->setPicture(picture); }

void ChatView::showLocalPicture(const QImage& picture) { videoFinder_->setPicture(picture); }

}  // namespace quorvalen
