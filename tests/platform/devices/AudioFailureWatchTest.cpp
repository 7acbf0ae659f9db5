// Which sound device failed and why, as a call that ended on it tells the user.
#include "support/TestSupport.h"

#include "platform/devices/AudioFailureWatch.h"
#include "platform/devices/FileAudioDeviceFactory.h"
#include "platform/devices/PulseAudioDeviceFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class NoDevices : public AudioDeviceFactory {
public:
    std::unique_ptr<AudioDevice> CreateAudioDevice(AudioDirection) override { return nullptr; }
};

// Each kind of device that cannot be opened is named with its own words for the error; a device of the same
// direction that then opens clears the note, so an older failure is never blamed for a later call.
TEST(AudioFailureWatchTest, ADeviceThatCannotOpenIsNotedByNameAndError) {
    testsupport::TempDir dir;
    const std::string noServer = "unix:" + dir.file("no-sound-server");
    PulseAudioDeviceFactory pulse(noServer);
    FileAudioDeviceFactory files;
    files.SetCaptureFile(dir.file("missing.wav"));
    files.SetPlaybackFile(dir.file("no-folder/heard.wav"));
    NoDevices none;
    const struct {
        const char* name;
        AudioDeviceFactory& devices;
        AudioDirection direction;
        std::string failure;
    } cases[] = {
        {"no sound server", pulse, AudioDirection::Playback,
         "PulseAudio at " + noServer + ", default sink: Connection refused"},
        {"no sound server to record from", pulse, AudioDirection::Capture,
         "PulseAudio at " + noServer + ", default source: Connection refused"},
        {"a capture file that is missing", files, AudioDirection::Capture,
         "file capture device from " + dir.file("missing.wav") + ": No such file or directory"},
        {"a playback file in a missing folder", files, AudioDirection::Playback,
         "file playback device into " + dir.file("no-folder/heard.wav") + ": No such file or directory"},
        {"no device at all", none, AudioDirection::Capture, "no microphone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioFailureWatch watch(c.devices);
        std::unique_ptr<AudioDevice> device = watch.CreateAudioDevice(c.direction);
        if (device != nullptr) {
            EXPECT_LT(device->Open(kCallAudioFormat), 0);
        }
        EXPECT_EQ(watch.LastFailure(c.direction), c.failure);
        const AudioDirection other =
            c.direction == AudioDirection::Playback ? AudioDirection::Capture : AudioDirection::Playback;
        EXPECT_EQ(watch.LastFailure(other), "") << "the other direction has no failure";
    }

    AudioFailureWatch watch(files);
    ASSERT_LT(watch.CreateAudioDevice(AudioDirection::Capture)->Open(kCallAudioFormat), 0);
    ASSERT_NE(watch.LastFailure(AudioDirection::Capture), "");
    files.SetCaptureFile("");
    std::unique_ptr<AudioDevice> healthy = watch.CreateAudioDevice(AudioDirection::Capture);
    ASSERT_EQ(healthy->Open(kCallAudioFormat), 0);
    EXPECT_EQ(watch.LastFailure(AudioDirection::Capture), "");
    // Stopping a device is no failure of it.
    healthy->Abort();
    char block[320];
    EXPECT_EQ(healthy->Read(block, 320), AudioDevice::kAborted);
    EXPECT_EQ(watch.LastFailure(AudioDirection::Capture), "");
}

}  // namespace
