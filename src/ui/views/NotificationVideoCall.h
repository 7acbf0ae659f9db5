#pragma once

#include "ui/views/NotificationCall.h"

namespace quorvalen {

/// The toast of an incoming video call: as the voice call's, with the video-call picture and title.
class NotificationVideoCall : public NotificationCall {
public:
    NotificationVideoCall(const RosterElementContainer& contact, NotificationListener* listener);

    bool isKind(int kind) const override { return kind == kKindVideoCall || kind == kKindToast; }
};

}  // namespace quorvalen
