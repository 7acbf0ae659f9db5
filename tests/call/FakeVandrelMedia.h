/*
 * Stands in for the real audio and video media so that tests can see what a session asked for and
 * make chosen steps fail. The factory owns one shared record, and each media object it creates
 * writes to that record, so the log outlives the individual objects and mixes the calls of all
 * sessions using the factory. The factory must therefore outlive the media it made.
 */
#pragma once

#include "call/VandrelContext.h"
#include "call/VandrelMedia.h"
#include "call/VandrelMediaFactory.h"
#include "call/VandrelPayload.h"
#include "call/VandrelSession.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// Records what a session asks of its media; its failures are switched on by the test.
class FakeVandrelMedia : public VandrelMedia {
public:
    struct Shared {
        std::mutex mutex;
        std::vector<std::string> calls;  ///< "key", "audio speex 98", "video H263", "mic 1", "speaker 0"
        std::atomic<bool> failAudio{false};
        std::atomic<bool> playFailed{false};
        std::atomic<bool> recordFailed{false};
        std::atomic<int> made{0};
        // Returns a copy made under the lock, so a test can walk through it while other threads
        // keep adding calls.
        std::vector<std::string> log() {
            std::lock_guard<std::mutex> lock(mutex);
            return calls;
        }
        void add(const std::string& call) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(call);
        }
    };

    explicit FakeVandrelMedia(Shared& shared) : shared_(shared) {}
    // Logs only the first key byte, so a key starting with 7 gives "key 7"; the pointer must not
    // be null.
    void SetSharedKey(const uint8_t* key) override { shared_.add("key " + std::to_string(key[0])); }
    bool StartAudio(const VandrelPayload& payload) override {
        // Recorded before the failure flag is read, so a refused start still shows up in the log.
        shared_.add(std::string("audio ") + payload.name.c_str() + " " + payload.id.c_str());
        return !shared_.failAudio.load();
    }
    bool StartVideo(const VandrelVideoPayload&) override {
        shared_.add("video");
        return true;
    }
    void MuteMicrophone(bool mute) override { shared_.add(std::string("mic ") + (mute ? "1" : "0")); }
    void MuteSpeaker(bool mute) override { shared_.add(std::string("speaker ") + (mute ? "1" : "0")); }
    void GetLevels(int* input, int* output) override { *input = *output = 0; }
    bool PlayDeviceFailed() override { return shared_.playFailed.load(); }
    bool RecordDeviceFailed() override { return shared_.recordFailed.load(); }

private:
    Shared& shared_;
};

class FakeVandrelMediaFactory : public VandrelMediaFactory {
public:
    std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession& session) override {
        ++shared.made;
        // What the real media hands its wave-device threads.
        devices = session.Context().DeviceFactory();
        return std::make_unique<FakeVandrelMedia>(shared);
    }
    FakeVandrelMedia::Shared shared;
    // Null until the first media is created, then replaced by each later creation.
    std::atomic<AudioDeviceFactory*> devices{nullptr};
};
