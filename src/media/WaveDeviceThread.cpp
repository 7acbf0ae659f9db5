/*
 * Gives the playing and recording threads their common device handling: making, opening, aborting
 * and closing the device, with failures noted in one flag.
 */
#include "WaveDeviceThread.h"

#include "AudioLevel.h"

#include "platform/devices/AudioDeviceFactory.h"

#include <cerrno>

WaveDeviceThread::WaveDeviceThread(const WaveDeviceContext& context, AudioDirection direction)
    : ZThread(kPriorityTimeCritical, "ZThread"), context_(context) {
    if (context_.devices != nullptr) {
        device_ = context_.devices->CreateAudioDevice(direction);
    }
    // Without its thread the call would go on without sound in this direction.
    audioError_ = State() != 1;
}

void WaveDeviceThread::Stop() {
    // Set before the abort, so that the error of the cut-off device call is not taken for an audio
    // error.
    terminate_ = true;
    if (device_ != nullptr) {
        device_->Abort();
    }
    JoinThread();
}

int WaveDeviceThread::OpenDevice() {
    const int err = device_ != nullptr ? device_->Open(kCallAudioFormat) : -ENODEV;
    if (err < 0 && !terminate_) {
        audioError_ = true;
    }
    return err;
}

void WaveDeviceThread::CloseDevice(int err) {
    if (err < 0 && !terminate_) {
        audioError_ = true;
    }
    device_->Close();
}

void WaveDeviceThread::AddToLevel(int bytes) {
    // A level of 100 and a block mean of 300 give (100 + 300) >> 1 = 200.
    level_.store((level_.load(std::memory_order_relaxed) + MeanLevel(bytes, block_.data())) >> 1,
                 std::memory_order_relaxed);
}
