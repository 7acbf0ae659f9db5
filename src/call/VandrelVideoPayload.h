#pragma once

#include "VandrelCodec.h"

#include "base/ZString.h"

/// One video payload type as the peer offered or accepted it, the texts as received.
class VandrelVideoPayload {
public:
    /// Each argument may be null; an absent one leaves its text empty.
    VandrelVideoPayload(const ZString* id, const ZString* name, const ZString* width, const ZString* height,
                        const ZString* framerate);

    ZString id;
    ZString name;
    ZString width;
    ZString height;
    ZString framerate;
    int id_number = 0;
    VandrelCodec codec = VandrelCodec::Unknown;
};
