/*
 * Runs the room dialogs and copies the entered value into the caller's argument only when the run
 * returns 1; any other result leaves the argument as it was. The value is fetched by a second call
 * once the run is over.
 */
#include "ui/dialogs/RoomDialogBoxes.h"

#include "ui/dialogs/JoinRoomDialog.h"
#include "ui/dialogs/RoomTextDialogs.h"

#include "app/ChatWindowView.h"

#include <QWidget>

namespace quorvalen {

int RoomDialogBoxes::joinRoom(RoomInfo& room, const Vector<RoomInfo>& recentRooms, const String& userName) {
    const int result = showJoinRoomDialog(room, recentRooms, userName, parent_ ? parent_() : nullptr);
    if (result == 1) {
        room = joinRoomDialogResult();
    }
    return result;
}

// The cast gives null for a null view and for one that is no QWidget; both, like a hidden window,
// fall back to the parent function.
QWidget* RoomDialogBoxes::parentFor(ChatWindowView* over) const {
    if (auto* window = dynamic_cast<QWidget*>(over); window != nullptr && window->isVisible()) {
        return window;
    }
    return parent_ ? parent_() : nullptr;
}

int RoomDialogBoxes::changeNick(String& nick, ChatWindowView* over) {
    const int result = showChangeNickDialog(nick, parentFor(over));
    if (result == 1) {
        nick = changeNickDialogText();
    }
    return result;
}

int RoomDialogBoxes::editTopic(String& topic, ChatWindowView* over) {
    const int result = showTopicDialog(topic, parentFor(over));
    if (result == 1) {
        topic = topicDialogText();
    }
    return result;
}

}  // namespace quorvalen
