/*
 * Checks direction and block size on each transfer, then lets the pacer's wait set the rate. An
 * abort shows as that wait returning false, which becomes kAborted.
 */
#include "NullAudioDevice.h"

#include <cerrno>
#include <cstring>

// The call format stands in until Open, so the size checks have a block size to compare with.
NullAudioDevice::NullAudioDevice(AudioDirection direction)
    : direction_(direction), format_(kCallAudioFormat), pacer_(direction == AudioDirection::Capture) {}

int NullAudioDevice::Open(const AudioFormat& format) {
    if (!format.IsValid()) {
        return -EINVAL;
    }
    if (pacer_.Aborted()) {
        return kAborted;
    }
    format_ = format;
    pacer_.Start(format.BlockDuration());
    return 0;
}

int NullAudioDevice::Write(const void*, int bytes) {
    if (direction_ != AudioDirection::Playback || bytes != format_.blockBytes) {
        return -EINVAL;
    }
    return pacer_.WaitNext() ? 0 : kAborted;
}

int NullAudioDevice::Read(void* block, int bytes) {
    if (direction_ != AudioDirection::Capture || bytes != format_.blockBytes) {
        return -EINVAL;
    }
    if (!pacer_.WaitNext()) {
        return kAborted;
    }
    // Cleared only after the wait, so an aborted Read leaves the caller's block untouched.
    std::memset(block, 0, static_cast<size_t>(bytes));
    return bytes;
}

void NullAudioDevice::Abort() {
    pacer_.Abort();
}

std::string NullAudioDevice::Description() const {
    return direction_ == AudioDirection::Playback ? "null playback device" : "null capture device";
}
