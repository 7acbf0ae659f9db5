#include "MRecorder.h"

#include "AudioLevel.h"
#include "EchoCanceller.h"

#include "base/ZString.h"
#include "net/ZLogger.h"
#include "platform/devices/AudioDeviceFactory.h"

#include <cerrno>

MRecorder::MRecorder(const WaveDeviceContext& context)
    : ZThread(kPriorityTimeCritical, "ZThread"), context_(context) {
    if (context_.devices != nullptr) {
        device_ = context_.devices->CreateAudioDevice(AudioDirection::Capture);
    }
    // Without its thread the call would go on without sound in this direction.
    audioError_ = State() != 1;
    ResumeThread();
}

MRecorder::~MRecorder() {
    terminate_ = true;
    if (device_ != nullptr) {
        device_->Abort();
    }
    JoinThread();
    ZLog(context_.connection, "~MRecorder() destructed\n");
}

int MRecorder::Read(ZString* dst) {
    if (dst == nullptr || dst->data == nullptr) {
        return 0;
    }
    return queue_.Take(dst->data, dst->capacity);
}

void MRecorder::MainOld() {
    int err = device_ != nullptr ? device_->Open(kCallAudioFormat) : -ENODEV;
    if (err < 0) {
        ZLog(context_.connection, "MRecorder::MainOld() Cannot open wave input: %d", err);
        audioError_ = !terminate_;
        return;
    }
    ZLog(context_.connection, "MRecorder::MainOld audio device: %s\n", device_->Description().c_str());
    ZLog(context_.connection, "MRecorder::MainOld() Rotary buffers submited!\n");
    while (!terminate_) {
        const int n = device_->Read(block_.data(), kBlockBytes);
        if (n < 0) {
            err = n;
            break;
        }
        level_.store((level_.load(std::memory_order_relaxed) + MeanLevel(n, block_.data())) >> 1,
                     std::memory_order_relaxed);
        context_.aec->Process(block_.data(), n / 2);
        queue_.Append(block_.data(), n);
    }
    if (err < 0 && !terminate_) {
        audioError_ = true;
    }
    device_->Close();
    ZLog(context_.connection, "MRecorder::MainOld() loop terminated, terminate = %d, err = %d\n",
         terminate_ ? 1 : 0, err);
}
