#pragma once

#include "base/ZString.h"

/// The codecs the engine knows by name. The media threads key on this, not on the payload id: ids are
/// negotiated (a peer may offer Speex as 97, H.263 is offered as 98 and as 34), names are not.
enum class VandrelCodec {
    Unknown,  ///< any other name ("CN", "telephone-event", ...)
    Speex,    ///< "speex": Speex narrowband
    PCMU,     ///< "PCMU": G.711 mu-law, one 160-byte frame per packet
    PCMX,     ///< "PCMX": G.711 mu-law, one padded frame per packet
    PCMY,     ///< "PCMY": G.711 mu-law, five 160-byte frames per packet
    PCMA,     ///< "PCMA": named only, no coder
    GSM,      ///< "GSM": named only
    iLBC,     ///< "iLBC": named only
    H263,     ///< "H263"
    H264,     ///< "H264": offered and chosen, never coded
};

/// The codec of a payload name, compared without case; Unknown for null or any other name.
VandrelCodec CodecOfName(const char* name);
/// The codec's name as the engine writes it ("speex", "PCMU", ...); "" for Unknown.
const char* CodecName(VandrelCodec codec);

/// The payload id the engine offers for a codec name (compared without case): H263 98, H264 97, GSM 3,
/// iLBC 102, speex 98, PCMU 0, PCMA 8, PCMX 99, PCMY 89, any other 0.
int PayloadId(const ZString& name);
/// The bitrate the engine offers: H263 and H264 64000, GSM and iLBC 13300, speex 8000, PCMU and PCMA
/// 64000, PCMX and PCMY 160000, any other 64000.
int PayloadBitrate(const ZString& name);
