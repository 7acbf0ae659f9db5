#pragma once

#include "ui/views/Notification.h"

namespace quorvalen {

/// The toast of an incoming voice call: the call picture, "Incoming call from:", the caller's name in bold
/// and a row with "Answer" and "Ignore" under it. It stays until answered, ignored or taken away.
///
/// Thread: UI thread. Ownership: as `Notification`; the answer row is a child widget.
class NotificationCall : public Notification {
public:
    NotificationCall(const RosterElementContainer& contact, NotificationListener* listener);

    /// The base layout, then the answer row under the body, as wide as the body.
    QSize layoutToast(const QSize* size) override;
    bool isKind(int kind) const override { return kind == kKindCall || kind == kKindToast; }

    ButtonsPanel* answerPanel() const { return answerPanel_; }

protected:
    /// For the video-call toast: its picture and title.
    NotificationCall(const RosterElementContainer& contact, NotificationListener* listener, unsigned picture,
                     const String& title);

private:
    ButtonsPanel* answerPanel_ = nullptr;  // a child widget: Qt deletes it with the toast
};

}  // namespace quorvalen
