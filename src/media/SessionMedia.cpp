/*
 * Builds, hands out and tears down the audio and video threads of one call. A start method looks
 * under mutex_ whether its object exists, builds it with the lock released, then locks again to
 * store it, so two starts of the same kind must not overlap. Once stored, an object stays until
 * the destructor, and the mutes, levels and error queries work on whatever is stored at that
 * moment.
 */
#include "SessionMedia.h"

#include "WaveDeviceContext.h"
#include "XPlayer.h"
#include "XRecorder.h"

#include "call/VandrelContext.h"
#include "call/VandrelSession.h"
#include "net/ZLogger.h"

#include <algorithm>

namespace {

// Integer division rounds towards zero: 16384 gives 1638400 / 32767 = 50, and 327 still gives 0.
// The clamp turns negative levels into 0 and levels above 32767 into 100.
int percentOfFullScale(int level) {
    return std::clamp(level * 100 / 32767, 0, 100);
}

}  // namespace

SessionMedia::SessionMedia(VandrelSession& session, ComfortNoise& noise, bool sendLoop,
                           const VideoCallStreams::Devices& video)
    : session_(session), noise_(noise), sendLoop_(sendLoop), videoDevices_(video) {}

// The pointers are moved out under the lock and destroyed after it is released, so a thread that
// needs mutex_ while it is being stopped cannot deadlock with this one.
SessionMedia::~SessionMedia() {
    std::unique_ptr<VideoCallStreams> video;
    std::unique_ptr<XPlayer> player;
    std::unique_ptr<XRecorder> recorder;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        video = std::move(video_);
        player = std::move(player_);
        recorder = std::move(recorder_);
    }
    video.reset();
    // The player goes before the recorder because it was given a bare pointer to the recorder in
    // its links.
    if (player != nullptr) {
        ZLog(session_.Context().Connection(), "~VandrelSession() destroying RTP Player.\n");
        player.reset();
    }
    if (recorder != nullptr) {
        ZLog(session_.Context().Connection(), "~VandrelSession() destroying RTP Recorder.\n");
        recorder.reset();
    }
    ZLog(session_.Context().Connection(), "~VandrelSession() destroying AEC.\n");
}

// Takes no lock, and StartAudio passes the address of keys_ to the recorder and the player, so the
// keys belong in place before that call.
void SessionMedia::SetSharedKey(const uint8_t* key) {
    aes_set_key(&keys_.aes_enc, key, AesContext::kEncrypt);
    aes_set_key(&keys_.aes_dec, key, AesContext::kDecrypt);
}

bool SessionMedia::StartAudio(const VandrelPayload& payload) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (player_ != nullptr) {
            return true;
        }
    }
    WaveDeviceContext devices;
    devices.connection = session_.Context().Connection();
    devices.aec = &aec_;
    devices.devices = session_.Context().DeviceFactory();
    devices.noise = &noise_;
    devices.trace = trace_;
    auto recorder = std::make_unique<XRecorder>(session_, payload, devices, &keys_, microphoneMute_.load());
    XPlayer::Links links;
    links.aec = &aec_;
    links.keys = &keys_;
    links.recorder = recorder.get();
    links.devices = devices;
    auto player = std::make_unique<XPlayer>(session_, payload, links);
    // On failure nothing has been stored, so a later call can try again. The locals are destroyed
    // in reverse order, the player before the recorder it points to.
    if (player->State() == 0) {
        return false;
    }
    // The send loop starts only with the player: a recorder given up here never ran.
    if (sendLoop_) {
        recorder->Start();
    }
    // Both pointers are stored under one lock, so GetLevels sees either both audio objects or
    // neither.
    std::lock_guard<std::mutex> lock(mutex_);
    recorder_ = std::move(recorder);
    player_ = std::move(player);
    return true;
}

bool SessionMedia::StartVideo(const VandrelVideoPayload& payload) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (video_ != nullptr) {
            return true;
        }
    }
    auto video = std::make_unique<VideoCallStreams>(session_, payload, videoDevices_);
    std::lock_guard<std::mutex> lock(mutex_);
    video_ = std::move(video);
    return true;
}

// The flag is stored before the recorder is looked up: with no recorder yet, StartAudio reads the
// flag when it builds one.
void SessionMedia::MuteMicrophone(bool mute) {
    microphoneMute_.store(mute);
    if (XRecorder* recorder = Recorder()) {
        recorder->SetMute(mute);
    }
}

void SessionMedia::MuteSpeaker(bool mute) {
    if (XPlayer* player = Player()) {
        player->SetMute(mute);
    }
}

void SessionMedia::GetLevels(int* input, int* output) {
    // Held through both reads, not just the pointer lookup; a side that has not started reports 0.
    std::lock_guard<std::mutex> lock(mutex_);
    *input = recorder_ != nullptr ? percentOfFullScale(recorder_->Recorder().Level()) : 0;
    *output = player_ != nullptr ? percentOfFullScale(player_->Player().Level()) : 0;
}

bool SessionMedia::PlayDeviceFailed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return player_ != nullptr && player_->Player().AudioError();
}

bool SessionMedia::RecordDeviceFailed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorder_ != nullptr && recorder_->Recorder().AudioError();
}

// The lock covers only the read of the pointer. The result stays valid as long as the media, since
// StartAudio never replaces a stored player.
XPlayer* SessionMedia::Player() {
    std::lock_guard<std::mutex> lock(mutex_);
    return player_.get();
}

VideoCallStreams* SessionMedia::Video() {
    std::lock_guard<std::mutex> lock(mutex_);
    return video_.get();
}

XRecorder* SessionMedia::Recorder() {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorder_.get();
}
