/*
 * Maps a reason number to its name by position, so the table must follow the enum's values from 0
 * without a gap.
 */
#include "VandrelReleaseReason.h"

const char* ReleaseReasonName(int reason) {
    static const char* const names[] = {
        "EndedByLocalUser",          "EndedByRemoteUser",      "EndedByRemoteRejected",
        "EndedByTransportFail",      "EndedByLocalNoAnswer",   "EndedByRemoteNoAnswer",
        "EndedByCannotStartRTP",     "EndedByInitFailed",      "EndedByNoCompatibleVideoCodecs",
        "EndedByNoDecoderAvailable", "EndedByCameraReadError", "EndedByCameraAccessError",
        "EndedByNoEncoderAvailable", "EndedByPlayAudioError",  "EndedByRecordAudioError",
    };
    // The table has 15 names, so 14 is the last index; -1 and 15 both give EndedByUnknown.
    if (reason < 0 || reason >= static_cast<int>(sizeof names / sizeof names[0])) {
        return "EndedByUnknown";
    }
    return names[reason];
}
