#pragma once

/// Why a call ended (`VandrelCallback::OnReleasedCall`) or a video thread failed
/// (`VandrelCallback::OnVideoError`).
enum VandrelReleaseReason {
    EndedByLocalUser = 0,
    EndedByRemoteUser = 1,
    EndedByRemoteRejected = 2,
    EndedByTransportFail = 3,
    EndedByLocalNoAnswer = 4,
    EndedByRemoteNoAnswer = 5,
    EndedByCannotStartRTP = 6,
    EndedByInitFailed = 7,
    EndedByNoCompatibleVideoCodecs = 8,
    EndedByNoDecoderAvailable = 9,
    EndedByCameraReadError = 10,
    EndedByCameraAccessError = 11,
    EndedByNoEncoderAvailable = 12,
    EndedByPlayAudioError = 13,
    EndedByRecordAudioError = 14,
    EndedByUnknown = 15,
};

/// The name the application shows for a reason number: "EndedByLocalUser" ... "EndedByRecordAudioError",
/// and "EndedByUnknown" for every other number.
const char* ReleaseReasonName(int reason);
