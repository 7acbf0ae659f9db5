/*
 * Answers every codec question from one table, looked up by name without case or by enum value.
 * Adding a codec means adding a row here as well as an enum value.
 */
#include "VandrelCodec.h"

namespace {

struct CodecEntry {
    const char* name;
    VandrelCodec codec;
    int id;
    int bitrate;
};

// Ids are not unique, since H263 and speex both have 98, so a codec cannot be found from its id
// alone.
constexpr CodecEntry kCodecs[] = {
    {"H263", VandrelCodec::H263, 98, 64000},  {"H264", VandrelCodec::H264, 97, 64000},
    {"GSM", VandrelCodec::GSM, 3, 13300},     {"iLBC", VandrelCodec::iLBC, 102, 13300},
    {"speex", VandrelCodec::Speex, 98, 8000}, {"PCMU", VandrelCodec::PCMU, 0, 64000},
    {"PCMA", VandrelCodec::PCMA, 8, 64000},   {"PCMX", VandrelCodec::PCMX, 99, 160000},
    {"PCMY", VandrelCodec::PCMY, 89, 160000},
};

const CodecEntry* entryOf(const char* name) {
    for (const CodecEntry& entry : kCodecs) {
        if (CompareNoCase(name, entry.name) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

VandrelCodec CodecOfName(const char* name) {
    const CodecEntry* entry = entryOf(name);
    return entry != nullptr ? entry->codec : VandrelCodec::Unknown;
}

const char* CodecName(VandrelCodec codec) {
    for (const CodecEntry& entry : kCodecs) {
        if (entry.codec == codec) {
            return entry.name;
        }
    }
    return "";
}

// The fallback 0 is also PCMU's id, so a caller cannot tell an unknown name from PCMU by this
// result; CodecOfName can.
int PayloadId(const ZString& name) {
    const CodecEntry* entry = entryOf(name.c_str());
    return entry != nullptr ? entry->id : 0;
}

int PayloadBitrate(const ZString& name) {
    const CodecEntry* entry = entryOf(name.c_str());
    return entry != nullptr ? entry->bitrate : 64000;
}
