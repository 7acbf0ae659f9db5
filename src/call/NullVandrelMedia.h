#pragma once

#include "VandrelMedia.h"

/// The media of a signalling-only engine: starting succeeds and starts nothing, nothing fails, levels
/// are 0.
class NullVandrelMedia : public VandrelMedia {
public:
    void SetSharedKey(const uint8_t*) override {}
    bool StartAudio(const VandrelPayload&) override { return true; }
    bool StartVideo(const VandrelVideoPayload&) override { return true; }
    void MuteMicrophone(bool) override {}
    void MuteSpeaker(bool) override {}
    void GetLevels(int* input, int* output) override;
    bool PlayDeviceFailed() override { return false; }
    bool RecordDeviceFailed() override { return false; }
};
