/*
 * Moves queued voice to the playback device in fixed blocks. Write feeds the queue from the
 * receive thread, while MainOld runs the device loop and has fillBlock prepare each block: ask the
 * playout level for the surplus, shed it, take a block, pad it with noise. The loop has no wait of
 * its own, so the device's Write sets its pace. A nonzero device result or a termination request
 * ends it.
 */
#include "MPlayer.h"

#include "AudioTrace.h"
#include "ComfortNoise.h"
#include "EchoCanceller.h"

#include "base/ZString.h"
#include "net/ZLogger.h"

MPlayer::MPlayer(const WaveDeviceContext& context) : WaveDeviceThread(context, AudioDirection::Playback) {
    // Resumed in the constructor body, when the members the thread uses exist and Main already
    // resolves to this class.
    ResumeThread();
}

MPlayer::~MPlayer() {
    // The thread has to end here, while playout_ and this class's Main still exist; the base
    // destructor would be too late.
    Stop();
    ZLog(context_.connection, "~MPlayer() destructed\n");
}

void MPlayer::Write(const char* bytes, int n) {
    queue_.Append(bytes, n);
    // Reports the packet's full size, even when the queue had room for less.
    playout_.SetPacketBytes(n);
}

void MPlayer::Write(const ZString& block) {
    Write(block.data, block.length);
}

void MPlayer::fillBlock() {
    // A snapshot: the receive thread may append before the calls below, so Take can find more than
    // this.
    const int queued = queue_.Queued();
    const int excess = playout_.Turn(queued);
    int shed = 0;
    if (excess > 0) {
        shed = queue_.Shed(excess, kBlockBytes);
        shedBytes_.fetch_add(shed);
        ZLog(context_.connection, "MPlayer::MainOld() shed %d bytes of %d queued, target %d\n", shed, queued,
             playout_.TargetBytes());
    }
    if (context_.trace != nullptr) {
        context_.trace->PlayoutTurn(queued, playout_.TargetBytes(), playout_.Jitter(), shed);
    }
    auto* bytes = reinterpret_cast<char*>(block_.data());
    const int taken = queue_.Take(bytes, kBlockBytes);
    // A queue left with half a sample (an odd write) gives that sample a zero high byte.
    if (taken % 2 != 0) {
        // An odd count is below the even block size, so this index stays inside the block.
        bytes[taken] = 0;
    }
    // Rounds up past the completed half sample: 101 bytes taken fill samples 0 to 50, and noise
    // starts at 51.
    for (int i = (taken + 1) / 2; i < kBlockBytes / 2; ++i) {
        block_[static_cast<size_t>(i)] = static_cast<int16_t>(context_.noise->NoiseSample());
    }
}

void MPlayer::MainOld() {
    int err = OpenDevice();
    if (err < 0) {
        ZLog(context_.connection, "MPlayer::MainOld() Cannot open wave output: %d", err);
        return;
    }
    ZLog(context_.connection, "MPlayer::MainOld() audio device: %s\n", device_->Description().c_str());
    block_.fill(0);
    for (int i = 0; i < kDeviceBlocks && err == 0; ++i) {
        err = device_->Write(block_.data(), kBlockBytes);
    }
    ZLog(context_.connection, "MPlayer::MainOld() Rotary buffers submited!\n");
    while (err == 0 && !Terminating()) {
        fillBlock();
        // Given before the device write, so the echo canceller has its reference before the block
        // can be heard.
        context_.aec->AddFarEnd(block_.data(), kBlockBytes / 2);
        AddToLevel(kBlockBytes);
        err = device_->Write(block_.data(), kBlockBytes);
    }
    CloseDevice(err);
    ZLog(context_.connection, "MPlayer::MainOld() loop terminated, terminate = %d, err = %d\n",
         Terminating() ? 1 : 0, err);
}
