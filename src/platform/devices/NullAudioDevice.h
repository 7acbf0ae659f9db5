#pragma once

#include "AudioDevice.h"
#include "BlockPacer.h"

#include <memory>

/// A device without sound: capture gives silence, playback discards, both at the pace of a real device
/// (one block per block duration) and without buffers.
class NullAudioDevice : public AudioDevice {
public:
    explicit NullAudioDevice(AudioDirection direction);

    AudioDirection Direction() const override { return direction_; }
    int Open(const AudioFormat& format) override;
    int Write(const void* block, int bytes) override;
    int Read(void* block, int bytes) override;
    void Close() override {}
    void Abort() override;
    std::string Description() const override;

private:
    AudioDirection direction_;
    AudioFormat format_;
    BlockPacer pacer_;
};
