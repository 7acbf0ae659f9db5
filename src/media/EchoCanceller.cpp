/*
 * Cancels echo in captured audio by pairing it with played audio kept in a mutex-guarded store.
 * AddFarEnd fills the store from the playback side; Process drains it into a work block through
 * takeFarEnd and then runs the engine on that copy, outside takeFarEnd's locked section. Between
 * calls start_ is 0, so the unused samples begin at the front.
 */
#include "EchoCanceller.h"

#include "EchoEngine.h"
#include "WebRtcEchoEngine.h"

#include "base/DebugOutput.h"
#include "base/ZMutexLock.h"

#include <algorithm>
#include <cstring>

EchoCanceller::EchoCanceller() : EchoCanceller(WebRtcEchoEngine::Create()) {}

EchoCanceller::EchoCanceller(std::unique_ptr<EchoEngine> engine)
    : engine_(std::move(engine)), farEnd_(kStoreSamples), work_(kStoreSamples) {}

EchoCanceller::~EchoCanceller() {
    if (engine_ == nullptr) {
        OutputDebugText("Aec free error\n");
    }
}

void EchoCanceller::Process(int16_t* samples, int n) {
    if (samples == nullptr || n <= 0) {
        return;
    }
    // The work block holds as many samples as the store; a longer block is cancelled in pieces of whole
    // frames that fit it, each with the far end taken for it, so the frames keep their places.
    constexpr int kPiece = kStoreSamples / kFrameSamples * kFrameSamples;
    // A piece is at most 409 frames, 65440 samples.
    for (int offset = 0; offset < n; offset += kPiece) {
        const int piece = std::min(n - offset, kPiece);
        // Done even without an engine, so that the store keeps draining.
        takeFarEnd(piece);
        if (engine_ == nullptr) {
            continue;
        }
        // With 200 samples, 200 far-end samples are used up but only the first 160 captured ones
        // are processed.
        for (int frame = 0; frame + kFrameSamples <= piece; frame += kFrameSamples) {
            engine_->ProcessFrame(work_.data() + frame, samples + offset + frame);
        }
    }
}

void EchoCanceller::takeFarEnd(int n) {
    mutex_.Lock();
    ZMutexLock lock(&mutex_);
    const int c = std::min(count_, n);
    std::copy_n(farEnd_.begin() + start_, c, work_.begin());
    std::fill(work_.begin() + c, work_.begin() + n, 0);
    count_ -= c;
    start_ += c;
    if (count_ > 0 && start_ != 0) {
        // With 200 stored and 160 taken, the remaining 40 move to the front; memmove because the
        // ranges can overlap.
        std::memmove(farEnd_.data(), farEnd_.data() + start_, static_cast<size_t>(count_) * sizeof(int16_t));
    }
    start_ = 0;
}

bool EchoCanceller::AddFarEnd(const int16_t* samples, int n) {
    if (samples == nullptr || n <= 0) {
        return n == 0;
    }
    mutex_.Lock();
    ZMutexLock lock(&mutex_);
    // A block is stored whole or not at all, and samples already stored are never overwritten.
    if (n > kStoreSamples - (start_ + count_)) {
        return false;
    }
    std::copy_n(samples, n, farEnd_.begin() + start_ + count_);
    count_ += n;
    return true;
}

void EchoCanceller::ResetFarEnd() {
    mutex_.Lock();
    ZMutexLock lock(&mutex_);
    start_ = 0;
    count_ = 0;
}

int EchoCanceller::FarEndCount() {
    mutex_.Lock();
    ZMutexLock lock(&mutex_);
    return count_;
}
