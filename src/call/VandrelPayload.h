#pragma once

#include "VandrelCodec.h"

#include "base/ZString.h"

/// One audio payload type as the peer offered or accepted it: the texts as received, the id as a number
/// and the codec its name stands for. The media send with `id_number` and code by `codec`.
class VandrelPayload {
public:
    /// Each argument may be null; an absent one leaves its text empty (and id_number 0).
    VandrelPayload(const ZString* id, const ZString* name, const ZString* bitrate);

    ZString id;
    ZString name;
    ZString bitrate;
    int id_number = 0;
    VandrelCodec codec = VandrelCodec::Unknown;
};
