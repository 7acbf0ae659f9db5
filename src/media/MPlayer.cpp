#include "MPlayer.h"

#include "AudioLevel.h"
#include "ComfortNoise.h"
#include "EchoCanceller.h"

#include "base/ZString.h"
#include "net/ZLogger.h"
#include "platform/devices/AudioDeviceFactory.h"

#include <cerrno>

MPlayer::MPlayer(const WaveDeviceContext& context)
    : ZThread(kPriorityTimeCritical, "ZThread"), context_(context) {
    if (context_.devices != nullptr) {
        device_ = context_.devices->CreateAudioDevice(AudioDirection::Playback);
    }
    // Without its thread the call would go on without sound in this direction.
    audioError_ = State() != 1;
    ResumeThread();
}

MPlayer::~MPlayer() {
    terminate_ = true;
    if (device_ != nullptr) {
        device_->Abort();
    }
    JoinThread();
    ZLog(context_.connection, "~MPlayer() destructed\n");
}

void MPlayer::Write(const char* bytes, int n) {
    queue_.Append(bytes, n);
}

void MPlayer::Write(const ZString& block) {
    Write(block.data, block.length);
}

void MPlayer::fillBlock() {
    auto* bytes = reinterpret_cast<char*>(block_.data());
    const int taken = queue_.Take(bytes, kBlockBytes);
    // A queue left with half a sample (an odd write) gives that sample a zero high byte.
    if (taken % 2 != 0) {
        bytes[taken] = 0;
    }
    for (int i = (taken + 1) / 2; i < kBlockBytes / 2; ++i) {
        block_[static_cast<size_t>(i)] = static_cast<int16_t>(context_.noise->NoiseSample());
    }
}

void MPlayer::MainOld() {
    int err = device_ != nullptr ? device_->Open(kCallAudioFormat) : -ENODEV;
    if (err < 0) {
        ZLog(context_.connection, "MPlayer::MainOld() Cannot open wave output: %d", err);
        audioError_ = !terminate_;
        return;
    }
    ZLog(context_.connection, "MPlayer::MainOld() audio device: %s\n", device_->Description().c_str());
    block_.fill(0);
    for (int i = 0; i < kDeviceBlocks && err == 0; ++i) {
        err = device_->Write(block_.data(), kBlockBytes);
    }
    ZLog(context_.connection, "MPlayer::MainOld() Rotary buffers submited!\n");
    while (err == 0 && !terminate_) {
        fillBlock();
        context_.aec->AddFarEnd(block_.data(), kBlockBytes / 2);
        level_.store((level_.load(std::memory_order_relaxed) + MeanLevel(kBlockBytes, block_.data())) >> 1,
                     std::memory_order_relaxed);
        err = device_->Write(block_.data(), kBlockBytes);
    }
    if (err < 0 && !terminate_) {
        audioError_ = true;
    }
    device_->Close();
    ZLog(context_.connection, "MPlayer::MainOld() loop terminated, terminate = %d, err = %d\n",
         terminate_ ? 1 : 0, err);
}
