/*
 * Carries the engine's callbacks over to the application's handlers, converting byte strings to
 * String on the way in and the JID back to UTF-8 on the way out. Session ids are widened byte by
 * byte, while JIDs, IQ ids and stanza texts are decoded as UTF-8. Each handler runs directly on
 * the engine thread that made the call, possibly under an engine mutex, so posting to another
 * thread is left to the handler.
 */
#include "VandrelCallbackWraper.h"

#include "CallStrings.h"

namespace quorvalen {

void VandrelCallbackWraper::OnIncomingCall(const ZString& sessionId, const ZString& peer) {
    // The id must give the same bytes back when it is passed to the engine again. The bytes C3 A9
    // therefore stay two units in an id, but become the one letter U+00E9 in a JID.
    onVandrelIncomingCall(widenZString(sessionId), decodeZString(peer));
}

void VandrelCallbackWraper::OnIncomingVideoCall(const ZString& sessionId, const ZString& peer) {
    onVandrelIncomingVideoCall(widenZString(sessionId), decodeZString(peer));
}

void VandrelCallbackWraper::OnIncomingAccepted(const ZString& sessionId, const ZString& peer) {
    onVandrelIncomingAccepted(widenZString(sessionId), decodeZString(peer));
}

void VandrelCallbackWraper::OnOutgoingAccepted(const ZString& sessionId, const ZString& peer) {
    onVandrelOutgoingAccepted(widenZString(sessionId), decodeZString(peer));
}

void VandrelCallbackWraper::OnOutgoingCall(const ZString& sessionId, const ZString& peer) {
    onVandrelOutgoingCall(widenZString(sessionId), decodeZString(peer));
}

void VandrelCallbackWraper::OnOutgoingVideoCall(const ZString& sessionId, const ZString& peer) {
    onVandrelOutgoingVideoCall(widenZString(sessionId), decodeZString(peer));
}

void VandrelCallbackWraper::OnIncomingEstablished(const ZString& sessionId, const ZString& peer) {
    onVandrelIncomingEstablished(widenZString(sessionId), decodeZString(peer));
}

void VandrelCallbackWraper::OnOutgoingEstablished(const ZString& sessionId, const ZString& peer) {
    onVandrelOutgoingEstablished(widenZString(sessionId), decodeZString(peer));
}

void VandrelCallbackWraper::OnReleasedCall(const ZString& sessionId, const ZString& peer, int reason,
                                           int duration) {
    // Reason and duration pass through as plain numbers, the duration still in whole seconds.
    onVandrelReleasedCall(widenZString(sessionId), decodeZString(peer), reason, duration);
}

void VandrelCallbackWraper::OnUnused9(const ZString& text) {
    onVandrelUnused9(widenZString(text));
}

void VandrelCallbackWraper::OnUnused10(const ZString& text) {
    onVandrelUnused10(widenZString(text));
}

void VandrelCallbackWraper::OnUnused11(const ZString& first, const ZString& second) {
    // The two arguments are treated differently, the first like a session id and the second like a
    // JID.
    onVandrelUnused11(widenZString(first), decodeZString(second));
}

void VandrelCallbackWraper::OnVideoError(const ZString& sessionId, int reason, int detail) {
    onVandrelVideoError(widenZString(sessionId), reason, detail);
}

void VandrelCallbackWraper::DoIqSendResult(const ZString& iqId, const ZString& to) {
    // The IQ id is decoded as text, unlike a session id, so ill-formed bytes in it come out as
    // U+FFFD and do not convert back.
    doIqSendResult(decodeZString(iqId), decodeZString(to));
}

void VandrelCallbackWraper::DoIqSendSet(const ZString& to, const ZString& stanza) {
    doIqSendSet(decodeZString(to), decodeZString(stanza));
}

void VandrelCallbackWraper::DoIqSendError(const ZString& iqId, const ZString& to, const ZString& condition) {
    doIqSendError(decodeZString(iqId), decodeZString(to), decodeZString(condition));
}

ZString VandrelCallbackWraper::GetJid() {
    // Returns a ZString by value, so the caller owns its bytes.
    return toUtf8ZString(getJid());
}

ZConnection* VandrelCallbackWraper::GetConnection() {
    // The pointer is loaded anew on each call and may be null, so a caller should test the one
    // value it got instead of asking twice.
    return connection_.load();
}

}  // namespace quorvalen
