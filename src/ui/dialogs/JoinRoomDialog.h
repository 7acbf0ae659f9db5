#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "data/RoomInfo.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvalen {

/// Dialog 391: create or join a chat room by room, host, nick and password, or pick one of the recently
/// visited rooms. Controls are named by their resource ids: the edits "1038" room, "1036" host, "1040" nick
/// and "1001" password, OK "1", Cancel "2", the labels "1039", "1037", "1041" and "1014", the recent rooms'
/// label "1015" and the links "7001" to "7005".
///
/// With an initial record that has a room and a host, its four fields fill the edits and no recent room is
/// offered. Otherwise the recent rooms, newest first, are offered: the newest fills the edits and the next
/// five (at most) are links under "Recently visited chatrooms:"; with none, only the nick is filled, with
/// the user name's part before "@". The dialog is as tall as its links need, shorter than its template
/// without any.
///
/// OK is enabled exactly when room, host and nick are not empty after trimming spaces (U+0020). OK returns
/// room, host and nick trimmed and the password as typed; a link returns that room's record (its nick and
/// password included). Room and host are returned lower-cased: a room's stanzas come from its lower-cased
/// JID. The timestamp is the initial record's after OK, the link's record's after a link.
///
/// Thread rules: UI thread only. Ownership: a Qt child of its parent; `showJoinRoomDialog` deletes it after
/// its run.
class JoinRoomDialog : public QDialog {
public:
    /// Recent rooms in any order; at most six (the newest) are used.
    JoinRoomDialog(const RoomInfo& initial, const Vector<RoomInfo>& recentRooms, const String& userName,
                   QWidget* parent);

    /// The chosen room (after a result of 1); the initial record before.
    const RoomInfo& result() const { return result_; }
    /// The recent rooms offered, newest first: the first in the edits, the others as links.
    const Vector<RoomInfo>& shownRooms() const { return shown_; }

protected:
    void reject() override;

private:
    void updateOk();
    void acceptEdits();
    void chooseRoom(int index);

    RoomInfo result_;
    Vector<RoomInfo> shown_;
    QLineEdit* room_;
    QLineEdit* host_;
    QLineEdit* nick_;
    QLineEdit* password_;
    QPushButton* ok_;
};

/// Runs the join-room dialog modally over the parent. 1 after OK or a link, with the chosen room in
/// `joinRoomDialogResult`; 0 for Cancel or closing; -1 when it could not be run. UI thread.
int showJoinRoomDialog(const RoomInfo& initial, const Vector<RoomInfo>& recentRooms, const String& userName,
                       QWidget* parent);

/// The room of the last join-room dialog: the chosen one after a result of 1, else its initial record.
RoomInfo joinRoomDialogResult();

}  // namespace quorvalen
