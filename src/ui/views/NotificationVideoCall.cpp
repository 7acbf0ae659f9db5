/*
 * Gives the voice-call toast another picture and title, leaving its layout and buttons unchanged.
 */
#include "ui/views/NotificationVideoCall.h"

namespace quorvalen {

namespace {

constexpr unsigned kVideoCallPicture = 5094;

}  // namespace

NotificationVideoCall::NotificationVideoCall(const RosterElementContainer& contact, NotificationListener* listener)
    : NotificationCall(contact, listener, kVideoCallPicture, String(u"Incoming video call from:")) {
    // Replaces the name the base constructor set.
    setObjectName(QStringLiteral("NotificationVideoCall"));
}

}  // namespace quorvalen
