#pragma once

#include "app/RoomDialogs.h"

#include <functional>

class QWidget;

namespace quorvalen {

/// The rooms' dialogs over the window the parent function gives (the main window; null: none). UI thread;
/// each runs modally.
class RoomDialogBoxes : public RoomDialogs {
public:
    explicit RoomDialogBoxes(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}
    int joinRoom(RoomInfo& room, const Vector<RoomInfo>& recentRooms, const String& userName) override;
    /// Over the room's chat window when it is one of the program's windows, else over the parent.
    int changeNick(String& nick, ChatWindowView* over) override;
    int editTopic(String& topic, ChatWindowView* over) override;

private:
    QWidget* parentFor(ChatWindowView* over) const;

    std::function<QWidget*()> parent_;
};

}  // namespace quorvalen
