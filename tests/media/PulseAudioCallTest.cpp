#include "servers/PulseAudioServer.h"
#include "support/AudioSignals.h"
#include "support/SignalMeasures.h"
#include "support/TestSupport.h"

#include "base/ZString.h"
#include "media/ComfortNoise.h"
#include "media/EchoCanceller.h"
#include "media/EchoEngine.h"
#include "media/MPlayer.h"
#include "media/MRecorder.h"
#include "platform/devices/PulseAudioDevice.h"
#include "platform/devices/PulseAudioDeviceFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each test starts its own daemon; the threads find it through PULSE_SERVER as the program would find
// the user's server.
class PulseAudioCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start()) << server.failure();
        pulseServer = std::make_unique<testsupport::ScopedEnv>("PULSE_SERVER", server.server().c_str());
    }

    testservers::PulseAudioServer server;
    std::unique_ptr<testsupport::ScopedEnv> pulseServer;
    PulseAudioDeviceFactory devices;
    ComfortNoise noise;
    // Separate cancellers: one shared by both threads would take the tone out of the capture as echo.
    EchoCanceller playerAec{nullptr};
    EchoCanceller recorderAec{nullptr};
};

TEST_F(PulseAudioCallTest, ToneThroughTheNullSinkIsCapturedFromItsMonitor) {
    MPlayer player(WaveDeviceContext{nullptr, &playerAec, &devices, &noise});
    MRecorder recorder(WaveDeviceContext{nullptr, &recorderAec, &devices, &noise});
    testsupport::ToneGenerator tone(1000, 8000);
    std::vector<int16_t> block(160);
    ZString captured(8000);
    std::vector<int16_t> heard;
    double amplitude = 0;
    const auto deadline = Clock::now() + 20s;
    // Keeps about 100 ms queued in the player and looks at the last 100 ms captured, until the tone is
    // heard there and both meters, which average the blocks as they pass, have risen with it.
    while ((amplitude < 4000 || player.Level() <= 3000 || recorder.Level() <= 3000) && Clock::now() < deadline &&
           !player.AudioError() && !recorder.AudioError()) {
        while (player.QueuedBytes() < 800) {
            tone.fill(block.data(), 160);
            player.Write(reinterpret_cast<const char*>(block.data()), 320);
        }
        const int n = recorder.Read(&captured);
        if (n > 0) {
            const size_t at = heard.size();
            heard.resize(at + static_cast<size_t>(n / 2));
            std::memcpy(heard.data() + at, captured.data, static_cast<size_t>(n / 2) * 2);
        }
        if (heard.size() >= 800) {
            amplitude = testsupport::goertzelAmplitude(heard.data() + heard.size() - 800, 800, 1000);
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(player.AudioError());
    EXPECT_FALSE(recorder.AudioError());
    EXPECT_GE(amplitude, 4000) << "captured " << heard.size() << " samples\n" << server.log();
    // Only the tone: the other frequencies stay quiet.
    EXPECT_LT(testsupport::goertzelAmplitude(heard.data() + heard.size() - 800, 800, 1500), 400);
    EXPECT_GT(player.Level(), 3000);
    EXPECT_GT(recorder.Level(), 3000);
}

TEST_F(PulseAudioCallTest, DeviceNamesTheServerAndTheDeviceItUses) {
    struct Case {
        AudioDirection direction;
        std::string device;
    } cases[] = {
        {AudioDirection::Playback, std::string("sink ") + testservers::PulseAudioServer::kSinkName},
        {AudioDirection::Capture,
         std::string("source ") + testservers::PulseAudioServer::kSinkName + ".monitor"},
    };
    for (const Case& c : cases) {
        PulseAudioDevice device(c.direction);
        ASSERT_EQ(device.Open(kCallAudioFormat), 0);
        EXPECT_NE(device.Description().find(server.socketPath()), std::string::npos) << device.Description();
        EXPECT_NE(device.Description().find(c.device), std::string::npos) << device.Description();
        device.Close();
    }
    // No server there: the error is PulseAudio's, negated.
    PulseAudioDevice nowhere(AudioDirection::Playback, "unix:" + server.socketPath() + ".none");
    EXPECT_LT(nowhere.Open(kCallAudioFormat), 0);
}

TEST_F(PulseAudioCallTest, ServerGoingAwaySetsBothAudioErrors) {
    MPlayer player(WaveDeviceContext{nullptr, &playerAec, &devices, &noise});
    MRecorder recorder(WaveDeviceContext{nullptr, &recorderAec, &devices, &noise});
    // Running: the recorder queues captured blocks.
    const auto started = Clock::now();
    while (recorder.QueuedBytes() < 640 && Clock::now() - started < 20s) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(recorder.QueuedBytes(), 640);
    server.stop();
    const auto stopped = Clock::now();
    while (!(player.AudioError() && recorder.AudioError()) && Clock::now() - stopped < 20s) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(player.AudioError());
    EXPECT_TRUE(recorder.AudioError());
}

}  // namespace
