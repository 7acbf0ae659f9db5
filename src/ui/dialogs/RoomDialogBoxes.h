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

private:
    std::function<QWidget*()> parent_;
};

}  // namespace quorvalen
