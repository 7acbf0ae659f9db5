// Event sounds on a file playback device: the resource's samples reach the device whole, a sound asked for
// while another plays is skipped, and the next one plays once the first has ended.
#include "app/DeviceEventSounds.h"
#include "platform/devices/FileAudioDeviceFactory.h"
#include "platform/devices/WavFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quorvalen {
namespace {

using namespace std::chrono_literals;

TEST(DeviceEventSoundsTest, TheMessageSoundPlaysWholeAndASecondSoundWaitsForNoOne) {
    std::vector<int16_t> expected;
    ASSERT_EQ(WavFile::Load(std::string(WAVE_DIR) + "/310.wav", AudioFormat{16000, 1, 640}, &expected), 0);
    ASSERT_FALSE(expected.empty());

    FileAudioDeviceFactory devices;
    DeviceEventSounds sounds(devices);
    ASSERT_TRUE(sounds.playIfIdle(EventSounds::kMessageSound));
    EXPECT_FALSE(sounds.playIfIdle(309)) << "the message sound is still playing";

    const size_t blocks = (expected.size() + 319) / 320;
    ASSERT_TRUE(devices.Recording()->WaitForBlocks(blocks, 10s));
    std::vector<int16_t> played = devices.Recording()->Samples();
    ASSERT_GE(played.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
    EXPECT_TRUE(std::all_of(played.begin() + static_cast<std::ptrdiff_t>(expected.size()), played.end(),
                            [](int16_t s) { return s == 0; }))
        << "the last block is padded with silence";

    // Once the thread has let the device go, the next sound is taken.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool again = false;
    while (!again && std::chrono::steady_clock::now() < deadline) {
        again = sounds.playIfIdle(311);
        if (!again) {
            std::this_thread::sleep_for(5ms);
        }
    }
    EXPECT_TRUE(again);
}

TEST(DeviceEventSoundsTest, AMissingSoundPlaysNothing) {
    FileAudioDeviceFactory devices;
    DeviceEventSounds sounds(devices);
    EXPECT_FALSE(sounds.playIfIdle(99999));
    EXPECT_TRUE(sounds.playIfIdle(EventSounds::kMessageSound));
}

TEST(DeviceEventSoundsTest, ASoundStillPlayingIsCutShortWhenTheServiceGoes) {
    FileAudioDeviceFactory devices;
    const auto start = std::chrono::steady_clock::now();
    {
        DeviceEventSounds sounds(devices);
        ASSERT_TRUE(sounds.playIfIdle(309));  // 2.2 seconds
        ASSERT_TRUE(devices.Recording()->WaitForBlocks(1, 10s));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_LT(devices.Recording()->Samples().size(), 35200u);
}

TEST(DeviceEventSoundsTest, ALoopedSoundStartsOverUntilEverySoundIsStopped) {
    std::vector<int16_t> once;
    ASSERT_EQ(WavFile::Load(std::string(WAVE_DIR) + "/310.wav", AudioFormat{16000, 1, 640}, &once), 0);
    const size_t blocks = (once.size() + 319) / 320;

    FileAudioDeviceFactory devices;
    DeviceEventSounds sounds(devices);
    ASSERT_TRUE(sounds.playLoop(EventSounds::kMessageSound));
    EXPECT_FALSE(sounds.playIfIdle(EventSounds::kMessageSound)) << "the loop goes on";
    ASSERT_TRUE(devices.Recording()->WaitForBlocks(2 * blocks + 1, 20s));
    const std::vector<int16_t> played = devices.Recording()->Samples();
    // The second round starts on a block of its own, after the first round's padded last block.
    const auto second = played.begin() + static_cast<std::ptrdiff_t>(blocks * 320);
    EXPECT_TRUE(std::equal(once.begin(), once.end(), second)) << "the sound started over";

    const auto start = std::chrono::steady_clock::now();
    sounds.stopAll();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(sounds.playIfIdle(EventSounds::kMessageSound)) << "nothing plays after the stop";
    sounds.stopAll();
    sounds.stopAll();  // harmless with nothing playing
}

}  // namespace
}  // namespace quorvalen
