#include "ui/dialogs/RoomDialogBoxes.h"

#include "ui/dialogs/JoinRoomDialog.h"

namespace quorvalen {

int RoomDialogBoxes::joinRoom(RoomInfo& room, const Vector<RoomInfo>& recentRooms, const String& userName) {
    const int result = showJoinRoomDialog(room, recentRooms, userName, parent_ ? parent_() : nullptr);
    if (result == 1) {
        room = joinRoomDialogResult();
    }
    return result;
}

}  // namespace quorvalen
