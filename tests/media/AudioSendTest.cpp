#include "AudioReceiveFixture.h"
#include "FakeAudioDevice.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using audiotest::pongFor;

namespace {

using Clock = std::chrono::steady_clock;

/// The scripted peer's side of the stream: when each audio packet arrived.
struct Arrivals {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Clock::time_point> times;

    void record() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            times.push_back(Clock::now());
        }
        arrived.notify_all();
    }
    /// The arrival of packet `index` (counted from 0), once it is there within the time.
    std::optional<Clock::time_point> waitFor(size_t index, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!arrived.wait_for(lock, timeout, [&] { return times.size() > index; })) {
            return std::nullopt;
        }
        return times[index];
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return times.size();
    }
    /// Packets arriving within the window after the first one at or after the moment.
    int burstAfter(Clock::time_point moment, std::chrono::milliseconds window) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto first = std::lower_bound(times.begin(), times.end(), moment);
        if (first == times.end()) {
            return 0;
        }
        return static_cast<int>(
            std::count_if(first, times.end(), [&](Clock::time_point t) { return t - *first < window; }));
    }
};

/// Capture from a fake device the test hands blocks out of, playback into the fixture's recording.
class ScriptedCaptureFactory : public AudioDeviceFactory {
public:
    ScriptedCaptureFactory(std::shared_ptr<mediatest::FakeAudioScript> script, AudioDeviceFactory& playback)
        : script_(std::move(script)), playback_(playback) {}

    std::unique_ptr<AudioDevice> CreateAudioDevice(AudioDirection direction) override {
        if (direction == AudioDirection::Capture) {
            return std::make_unique<mediatest::FakeAudioDevice>(direction, script_);
        }
        return playback_.CreateAudioDevice(direction);
    }

private:
    std::shared_ptr<mediatest::FakeAudioScript> script_;
    AudioDeviceFactory& playback_;
};

/// The peer records its audio packets' arrivals and answers checks. It serves until the fixture goes, after
/// the test's body: it shares the arrivals.
std::shared_ptr<Arrivals> recordArrivals(UdpTestPeer& peer) {
    auto shared = std::make_shared<Arrivals>();
    peer.serve([shared](const std::string& datagram, const sockaddr_in&) {
        const int kind = static_cast<uint8_t>(datagram[0]) >> 4;
        if (kind == 0x8 || kind == 0x4) {
            shared->record();
            return std::vector<UdpTestPeer::Reply>{};
        }
        return std::vector<UdpTestPeer::Reply>{{pongFor(datagram)}};
    });
    return shared;
}

}  // namespace

// While no candidate is elected the sender takes nothing and the capture piles up behind it; sent back to
// back once a candidate is there, that backlog would stand in the peer's playback queue for the rest of the
// call. The stream has to go on at one packet per block instead.
TEST_F(AudioReceiveFixture, AStreamResumingAfterAWaitForACandidateStartsFromTheNewestBlock) {
    media.SetSendLoop(true);
    auto shared = recordArrivals(peer);
    Arrivals& arrivals = *shared;
    start("PCMU", "0");
    establish();
    ASSERT_TRUE(eventually([&] { return arrivals.count() >= 3; }));

    // The elected candidate goes (as when every candidate expired) while 300 ms and more are captured.
    VandrelCandidate* elected = withLink([](auto&, VandrelAudioLink& link, auto&) {
        VandrelCandidate* was = link.current_candidate;
        link.current_candidate = nullptr;
        return was;
    });
    ASSERT_TRUE(eventually([&] { return recorder()->Recorder().QueuedBytes() >= 15 * 320; }));
    const auto resumed = Clock::now();
    withLink([elected](auto&, VandrelAudioLink& link, auto&) { link.current_candidate = elected; });
    const size_t before = arrivals.count();
    ASSERT_TRUE(eventually([&] { return arrivals.count() >= before + 10; }));

    // Paced, one or two packets come in the first 30 ms (three if a round ran late); the backlog would bring
    // 15 at once.
    EXPECT_LE(arrivals.burstAfter(resumed, std::chrono::milliseconds(30)), 3);
    EXPECT_LE(recorder()->Recorder().QueuedBytes(), 2 * 320);
}

// The sender has to take each block as it is captured. Looking at the queue on a fixed cadence, it finds a
// block that came just after a look only a whole block later; at the peer that block then comes late, is
// played as comfort noise, and stays as one more block of delay.
TEST_F(AudioReceiveFixture, APacketLeavesAsSoonAsItsBlockIsCaptured) {
    auto script = std::make_shared<mediatest::FakeAudioScript>();
    script->freeCalls = 0;
    ScriptedCaptureFactory scripted(script, devices);
    context.SetDeviceFactory(&scripted);
    media.SetSendLoop(true);
    auto shared = recordArrivals(peer);
    Arrivals& arrivals = *shared;
    start("PCMU", "0");
    establish();

    // Each block is handed over as soon as the packet of the one before arrived, that is just after the
    // sender found the queue empty again: the moment a fixed wait misses by a whole block.
    constexpr int kBlocks = 30;
    std::vector<double> lagsMs;
    for (int k = 0; k < kBlocks; ++k) {
        const auto handed = Clock::now();
        script->release(1);
        const std::optional<Clock::time_point> arrival = arrivals.waitFor(k, std::chrono::seconds(5));
        ASSERT_TRUE(arrival.has_value()) << "block " << k;
        lagsMs.push_back(std::chrono::duration<double, std::milli>(*arrival - handed).count());
    }
    std::nth_element(lagsMs.begin(), lagsMs.begin() + kBlocks / 2, lagsMs.end());
    // A block found a wait later takes about 20 ms; taken at once, well under a millisecond unloaded.
    EXPECT_LT(lagsMs[kBlocks / 2], 10.0);
}
