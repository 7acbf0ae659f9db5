/*
 * Checks the file-backed and null audio devices through their common calls: Open sets the format,
 * then Read or Write moves one whole block at a time. The tests measure against a steady clock
 * that blocks do not come or go ahead of the format's pace. The capture test writes its input with
 * WavFile first, and the playback test loads its output the same way after Close. Errors are
 * expected as negative errno values, and a stopped device answers kAborted.
 */
#include "support/TestSupport.h"

#include "platform/devices/FileAudioDevice.h"
#include "platform/devices/FileAudioDeviceFactory.h"
#include "platform/devices/NullAudioDevice.h"
#include "platform/devices/NullAudioDeviceFactory.h"
#include "platform/devices/WavFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One block of kCallAudioFormat: 160 samples of two bytes are 320 bytes, and at 8000 samples a
// second they last 20 ms.
constexpr int kBlockBytes = 320;
constexpr int kBlockSamples = 160;

// The recording stamps its blocks with plain microsecond counts, so a time point is brought to the
// same unit, from the steady clock's own epoch, before the two are subtracted.
int64_t micros(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

TEST(FileAudioDeviceTest, CapturePlaysTheFileOnceAtOneBlockPerTwentyMilliseconds) {
    testsupport::TempDir dir;
    // 360 samples are two full blocks and a quarter of a third. They are numbered from 1, so no
    // sample of the file can be taken for silence.
    std::vector<int16_t> sound(2 * kBlockSamples + 40);
    for (size_t i = 0; i < sound.size(); ++i) {
        sound[i] = static_cast<int16_t>(i + 1);
    }
    WavFile wav;
    ASSERT_EQ(wav.Create(dir.file("in.wav"), kCallAudioFormat), 0);
    ASSERT_EQ(wav.Append(sound.data(), static_cast<int>(sound.size())), 0);
    ASSERT_EQ(wav.Close(), 0);

    FileAudioDeviceFactory factory;
    factory.SetCaptureFile(dir.file("in.wav"));
    auto device = factory.CreateAudioDevice(AudioDirection::Capture);
    // Taken before Open, so the lower bounds in the loop hold however long Open itself takes.
    const auto opened = Clock::now();
    ASSERT_EQ(device->Open(kCallAudioFormat), 0);
    std::vector<int16_t> captured;
    for (int k = 1; k <= 5; ++k) {
        // -1 is neither in the file nor silence, so a Read that leaves part of the block untouched
        // shows in the final comparison.
        std::vector<int16_t> block(kBlockSamples, -1);
        ASSERT_EQ(device->Read(block.data(), kBlockBytes), kBlockBytes);
        // A block is there once it has been recorded, never earlier.
        EXPECT_GE(Clock::now() - opened, k * 20ms) << k;
        captured.insert(captured.end(), block.begin(), block.end());
    }
    // Five blocks are 800 samples: 1 to 360 from the file, then 440 zeros. The third block is the
    // mixed one, with 40 samples of sound and 120 of silence.
    std::vector<int16_t> expected = sound;
    expected.resize(5 * kBlockSamples, 0);  // silence once the file has been played
    EXPECT_EQ(captured, expected);
    EXPECT_NE(device->Description().find("in.wav"), std::string::npos);
}

TEST(FileAudioDeviceTest, PlaybackKeepsEachBlockWithItsTimeAndWritesTheFile) {
    testsupport::TempDir dir;
    FileAudioDeviceFactory factory;
    factory.SetPlaybackFile(dir.file("out.wav"));
    auto device = factory.CreateAudioDevice(AudioDirection::Playback);
    const auto opened = Clock::now();
    ASSERT_EQ(device->Open(kCallAudioFormat), 0);
    std::vector<int16_t> written;
    for (int k = 0; k < 6; ++k) {
        // The blocks hold 0, 100 and so on up to 500, so a lost, doubled or swapped block changes
        // the result.
        std::vector<int16_t> block(kBlockSamples, static_cast<int16_t>(k * 100));
        ASSERT_EQ(device->Write(block.data(), kBlockBytes), 0);
        written.insert(written.end(), block.begin(), block.end());
    }
    // Close comes before the file is loaded. The recording belongs to the factory's side and can
    // still be read afterwards.
    device->Close();

    const auto blocks = factory.Recording()->Blocks();
    ASSERT_EQ(blocks.size(), 6u);
    // Block 5, for example, may not be stamped earlier than 100000 microseconds after the start.
    for (size_t k = 0; k < blocks.size(); ++k) {
        // Handed over at its deadline, not before: nothing is buffered ahead.
        EXPECT_GE(blocks[k].microseconds - micros(opened), static_cast<int64_t>(k) * 20000) << k;
    }
    EXPECT_EQ(factory.Recording()->Samples(), written);
    std::vector<int16_t> fromFile;
    ASSERT_EQ(WavFile::Load(dir.file("out.wav"), kCallAudioFormat, &fromFile), 0);
    EXPECT_EQ(fromFile, written);
}

TEST(FileAudioDeviceTest, OpenAndUseErrors) {
    testsupport::TempDir dir;
    FileAudioDeviceFactory missing;
    missing.SetCaptureFile(dir.file("missing.raw"));
    // The error comes from Open, not from the factory, which still hands out a device for a
    // missing file.
    EXPECT_EQ(missing.CreateAudioDevice(AudioDirection::Capture)->Open(kCallAudioFormat), -ENOENT);

    FileAudioDeviceFactory unwritable;
    unwritable.SetPlaybackFile(dir.file("no/folder/out.wav"));
    EXPECT_EQ(unwritable.CreateAudioDevice(AudioDirection::Playback)->Open(kCallAudioFormat), -ENOENT);

    // Not opened yet: no block size to take.
    int16_t early[kBlockSamples] = {};
    EXPECT_EQ(FileAudioDevice::Playback(std::make_shared<AudioRecording>())->Write(early, kBlockBytes),
              -EINVAL);

    NullAudioDevice null(AudioDirection::Capture);
    // The fields are rate, channels and bytes per block. A refused Open is not final: the third
    // one, on the same object, succeeds.
    EXPECT_EQ(null.Open(AudioFormat{8000, 1, 3}), -EINVAL);  // half a sample per block
    EXPECT_EQ(null.Open(AudioFormat{0, 1, 320}), -EINVAL);
    ASSERT_EQ(null.Open(kCallAudioFormat), 0);
    int16_t block[kBlockSamples];
    EXPECT_EQ(null.Read(block, 100), -EINVAL);           // not a block
    EXPECT_EQ(null.Write(block, kBlockBytes), -EINVAL);  // a capture device
}

TEST(FileAudioDeviceTest, NullDevicesGiveSilenceAndTakeAnything) {
    NullAudioDeviceFactory factory;
    auto capture = factory.CreateAudioDevice(AudioDirection::Capture);
    auto playback = factory.CreateAudioDevice(AudioDirection::Playback);
    ASSERT_EQ(capture->Open(kCallAudioFormat), 0);
    ASSERT_EQ(playback->Open(kCallAudioFormat), 0);
    // Starts at 99, so the zeros must have come from Read.
    std::vector<int16_t> block(kBlockSamples, 99);
    ASSERT_EQ(capture->Read(block.data(), kBlockBytes), kBlockBytes);
    EXPECT_EQ(block, std::vector<int16_t>(kBlockSamples, 0));
    EXPECT_EQ(playback->Write(block.data(), kBlockBytes), 0);
}

TEST(FileAudioDeviceTest, AbortWakesAWaitingCallAndEndsLaterOnes) {
    // Blocks of two seconds: a call that returns well before that was woken by Abort.
    const AudioFormat slow{8000, 1, 32000};
    // 16000 samples, or 32000 bytes, are two seconds at 8000 a second. The cases hold functions
    // and not devices, so that each run gets a device that has not been aborted.
    std::vector<int16_t> block(16000);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<AudioDevice>()> make;
    } cases[] = {
        {"null capture", [] { return std::make_unique<NullAudioDevice>(AudioDirection::Capture); }},
        {"file capture", [] { return FileAudioDevice::CaptureGenerator([](int16_t*, int) {}); }},
        {"file playback", [] { return FileAudioDevice::Playback(std::make_shared<AudioRecording>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = c.make();
        ASSERT_EQ(device->Open(slow), 0);
        const bool capture = device->Direction() == AudioDirection::Capture;
        // The waiting call and the later one share this block, so the later one may start only
        // after waiting.get() has returned.
        auto call = [&] {
            return capture ? device->Read(block.data(), 32000) : device->Write(block.data(), 32000);
        };
        if (!capture) {
            ASSERT_EQ(call(), 0);  // playback takes its first block at once
        }
        const auto started = Clock::now();
        auto waiting = std::async(std::launch::async, call);
        // Abort may run before the other thread has entered its call. The test holds either way,
        // because an Abort that came first ends the next call too.
        device->Abort();
        // The 10 s limit only detects a hang. The 1500 ms check is what shows that the call did
        // not sit out its two seconds.
        ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(waiting.get(), AudioDevice::kAborted);
        EXPECT_LT(Clock::now() - started, 1500ms);
        EXPECT_EQ(call(), AudioDevice::kAborted);
    }
    // Aborted before it was opened: the open says so.
    NullAudioDevice early(AudioDirection::Playback);
    early.Abort();
    EXPECT_EQ(early.Open(kCallAudioFormat), AudioDevice::kAborted);
}

}  // namespace
