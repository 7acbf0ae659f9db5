#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "data/RoomInfo.h"

namespace quorvalen {

class ChatWindowView;

/// The dialogs of the chat rooms as the controller sees them; `RoomDialogBoxes` (src/ui/dialogs) shows them
/// over the main window, tests script the answers.
///
/// Thread: UI thread; each returns when the dialog is closed (its nested loop runs the call queue meanwhile).
class RoomDialogs {
public:
    virtual ~RoomDialogs() = default;
    /// The join-room dialog: room is the initial record (room and host filled: that room, no recent rooms
    /// offered; else the recent rooms, newest first, or the user name's node as nick when there are none).
    /// 1 with the chosen room in room (room and host lower-cased, the rest as typed or stored), 0 when
    /// cancelled (room unchanged), -1 when it could not be shown.
    virtual int joinRoom(RoomInfo& room, const Vector<RoomInfo>& recentRooms, const String& userName) = 0;
    /// The change-nick dialog over the room's window (null: over the main window) with the current nick:
    /// 1 with the new nick, trimmed of spaces and never blank, in nick; 0 when cancelled (nick unchanged);
    /// -1 when it could not be shown.
    virtual int changeNick(String& nick, ChatWindowView* over) = 0;
    /// The topic dialog over the room's window with the current topic: 1 with the new topic as typed (line
    /// breaks and surrounding spaces kept, never blank) in topic; 0 when cancelled; -1 when not shown.
    virtual int editTopic(String& topic, ChatWindowView* over) = 0;
};

}  // namespace quorvalen
