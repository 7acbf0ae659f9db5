#pragma once

#include "VandrelPayload.h"
#include "VandrelVideoPayload.h"

#include "base/ZString.h"

#include <memory>

class ZConnection;

/// The payload types a call's peer offered or accepted (his_caps, his_video_caps), 15 slots per medium in
/// the peer's order, and the choice of the codecs the call runs with. Slots are filled first-free and never
/// emptied.
///
/// Ownership: the tables own their records; what the look-ups return stays owned by them and lives as long
/// as the tables.
/// Thread: no lock of its own; the owning session guards it with its mutex.
class VandrelPayloadTables {
public:
    static constexpr int kSlots = 15;

    /// connection: where the choices are logged (may be null: nothing is logged).
    explicit VandrelPayloadTables(ZConnection* connection);

    /// Stores the payload in the first empty audio slot: 1, or 0 when all are taken (the record is then
    /// freed here).
    int AddPayload(std::unique_ptr<VandrelPayload> payload);
    int AddVideoPayload(std::unique_ptr<VandrelVideoPayload> payload);
    /// Frees every payload type of both media: the tables are as new.
    void Clear();
    int CountPayloads() const;
    int CountVideoPayloads() const;
    /// Slot index, null when empty or out of range.
    VandrelPayload* HisCap(int index) const;
    VandrelVideoPayload* HisVideoCap(int index) const;

    /// The audio payload to use. A wanted codec (two characters or more) is taken by name, except a speex
    /// entry whose id is not "98"; else the lowest speex bitrate of 2150, 3950, 5950, 8000, 11000, then
    /// PCMU, then PCMX; else a PCMU (id "0", bitrate "8000") entry is added and returned. Null only when
    /// that entry finds no free slot.
    VandrelPayload* FindBestCodec(const ZString& prefCodec);
    /// The video payload to use: the first H263, else the first H264, else an added H263 176 x 144 at 15
    /// frames per second (id "0"). Null only when that entry finds no free slot.
    VandrelVideoPayload* FindBestVideoCodec();

private:
    VandrelPayload* firstNamed(int count, const char* name, const char* bitrate) const;

    ZConnection* connection_;
    std::unique_ptr<VandrelPayload> his_caps_[kSlots];
    std::unique_ptr<VandrelVideoPayload> his_video_caps_[kSlots];
};
