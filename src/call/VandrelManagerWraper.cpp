/*
 * Converts `String` arguments to temporary `ZString` values and hands them to the base method of
 * the same name. Results go back unchanged, except that the two call makers reduce theirs to a
 * bool. Nothing is stored or locked here, so the threading rules and the failure results are the
 * base's.
 */
#include "VandrelManagerWraper.h"

#include "CallStrings.h"

namespace quorvalen {

// This overload hides the base's pointer version, which no using-declaration brings back, so the
// base call has to be qualified.
bool VandrelManagerWraper::Call_S60(const String& peer, const String& codec) {
    const ZString jid = toUtf8ZString(peer);
    const ZString name = toBytesZString(codec);
    // The result may point at the local jid, so it is only compared with null; the queue's records
    // hold `ZString` values of their own.
    return VandrelManager::Call_S60(&jid, &name) != nullptr;
}

bool VandrelManagerWraper::VCall_S60(const String& peer, const String& audioCodec, const String& videoCodec) {
    const ZString jid = toUtf8ZString(peer);
    const ZString audio = toBytesZString(audioCodec);
    const ZString video = toBytesZString(videoCodec);
    return VandrelManager::VCall_S60(&jid, &audio, &video) != nullptr;
}

int VandrelManagerWraper::Accept(const String& sessionId, const String& codec) {
    return VandrelManager::Accept(toBytesZString(sessionId), toBytesZString(codec));
}

int VandrelManagerWraper::VAccept(const String& sessionId, const String& audioCodec,
                                  const String& videoCodec) {
    return VandrelManager::VAccept(toBytesZString(sessionId), toBytesZString(audioCodec),
                                   toBytesZString(videoCodec));
}

int VandrelManagerWraper::Terminate(const String& sessionId) {
    return VandrelManager::Terminate(toBytesZString(sessionId));
}

bool VandrelManagerWraper::MuteMicrophone(const String& sessionId, bool mute) {
    return VandrelManager::MuteMicrophone(toBytesZString(sessionId), mute);
}

bool VandrelManagerWraper::MuteSpeaker(const String& sessionId, bool mute) {
    return VandrelManager::MuteSpeaker(toBytesZString(sessionId), mute);
}

// With an unknown id the outs keep the caller's values, so set them beforehand.
bool VandrelManagerWraper::GetLevels(const String& sessionId, int* input, int* output) {
    return VandrelManager::GetLevels(toBytesZString(sessionId), input, output);
}

std::shared_ptr<VandrelSession> VandrelManagerWraper::FindSession(const String& sessionId) {
    return VandrelManager::FindSession(toBytesZString(sessionId));
}

void VandrelManagerWraper::OnSession(const String& text, const String& iqId, const String& from,
                                     const String& to) {
    // The text carries the peer's JIDs and names: UTF-8 keeps them whole, where bytes would cut them.
    VandrelManager::OnSession(toUtf8ZString(text), toUtf8ZString(iqId), toUtf8ZString(from),
                              toUtf8ZString(to));
}

}  // namespace quorvalen
