#include "AudioReceiveFixture.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

using audiotest::pongFor;

namespace {

using Clock = std::chrono::steady_clock;

/// The scripted peer's side of the stream: when each audio packet arrived.
struct Arrivals {
    std::mutex mutex;
    std::vector<Clock::time_point> times;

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

}  // namespace

// While no candidate is elected the sender takes nothing and the capture piles up behind it; sent back to
// back once a candidate is there, that backlog would stand in the peer's playback queue for the rest of the
// call. The stream has to go on at one packet per block instead.
TEST_F(AudioReceiveFixture, AStreamResumingAfterAWaitForACandidateStartsFromTheNewestBlock) {
    media.SetSendLoop(true);
    // The peer serves until the fixture goes, after this body: it shares the arrivals.
    auto shared = std::make_shared<Arrivals>();
    Arrivals& arrivals = *shared;
    peer.serve([shared](const std::string& datagram, const sockaddr_in&) {
        const int kind = static_cast<uint8_t>(datagram[0]) >> 4;
        if (kind == 0x8 || kind == 0x4) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->times.push_back(Clock::now());
            return std::vector<UdpTestPeer::Reply>{};
        }
        return std::vector<UdpTestPeer::Reply>{{pongFor(datagram)}};
    });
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
