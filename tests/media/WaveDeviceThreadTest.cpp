#include "FakeAudioDevice.h"
#include "FakeEchoEngine.h"
#include "support/AudioSignals.h"
#include "support/SignalMeasures.h"

#include "base/ZString.h"
#include "media/ComfortNoise.h"
#include "media/EchoCanceller.h"
#include "media/MPlayer.h"
#include "media/MRecorder.h"
#include "platform/devices/FileAudioDeviceFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using mediatest::FakeAudioDeviceFactory;
using mediatest::FakeAudioScript;

constexpr int kBlockSamples = 160;

std::vector<int16_t> alternating(size_t count, int16_t amplitude) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int16_t>(i % 2 == 0 ? amplitude : -amplitude);
    }
    return samples;
}

std::vector<int16_t> noiseSequence(size_t count) {
    ComfortNoise fresh;
    std::vector<int16_t> samples(count);
    for (auto& sample : samples) {
        sample = static_cast<int16_t>(fresh.NoiseSample());
    }
    return samples;
}

template <typename Thread>
bool waitUntilEnded(Thread& thread, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (thread.State() != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class WaveDeviceThreadTest : public ::testing::Test {
protected:
    WaveDeviceContext context() { return WaveDeviceContext{nullptr, &aec, &factory, &noise}; }

    /// 30 blocks of the samples 0, 1, 2, ...
    static std::vector<int16_t> countingSamples() {
        std::vector<int16_t> counting(30 * kBlockSamples);
        for (size_t i = 0; i < counting.size(); ++i) {
            counting[i] = static_cast<int16_t>(i);
        }
        return counting;
    }
    /// A recorder that captured the samples (through a canceller that leaves them as they are) until the
    /// device had no more to give; null when it did not get that far.
    std::unique_ptr<MRecorder> fullRecorder(const std::vector<int16_t>& samples) {
        script->captureSamples = samples;
        script->freeCalls = static_cast<int>(samples.size()) / kBlockSamples;
        auto recorder =
            std::make_unique<MRecorder>(WaveDeviceContext{nullptr, &passThrough, &factory, &noise});
        return script->waitForCalls(script->freeCalls + 1) ? std::move(recorder) : nullptr;
    }

    std::shared_ptr<FakeAudioScript> script = std::make_shared<FakeAudioScript>();
    FakeAudioDeviceFactory factory{script};
    ComfortNoise noise;
    std::vector<std::vector<int16_t>> farFrames;
    EchoCanceller aec{std::make_unique<mediatest::FakeEchoEngine>(&farFrames)};
    EchoCanceller passThrough{nullptr};
};

TEST_F(WaveDeviceThreadTest, EmptyQueuePlaysSixtyMillisecondsOfZerosThenComfortNoise) {
    script->freeCalls = 6;
    MPlayer player(context());
    ASSERT_TRUE(script->waitForCalls(7));

    const std::vector<int16_t> played = script->played.Samples();
    ASSERT_EQ(played.size(), 6u * kBlockSamples);
    EXPECT_EQ(std::vector<int16_t>(played.begin(), played.begin() + 3 * kBlockSamples),
              std::vector<int16_t>(3 * kBlockSamples, 0));
    const std::vector<int16_t> start(played.begin() + 3 * kBlockSamples,
                                     played.begin() + 3 * kBlockSamples + 8);
    EXPECT_EQ(start, (std::vector<int16_t>{9, 0, 0, 4, 9, 6, 5, 8}));
    EXPECT_EQ(std::vector<int16_t>(played.begin() + 3 * kBlockSamples, played.end()),
              noiseSequence(3 * kBlockSamples));
    EXPECT_FALSE(player.AudioError());
}

TEST_F(WaveDeviceThreadTest, QueuedBytesArePlayedInOrderWithNoiseBehindThem) {
    struct Case {
        const char* name;
        std::vector<int> writes;  // sizes in bytes, each write numbered on from the last
        int kept;                 // bytes the queue keeps
        bool shed;                // whether part of them is shed before it plays
    } cases[] = {
        {"100 bytes then noise", {100}, 100, false},
        {"a block onto 7900 bytes keeps 100", {7900, 320}, 8000, true},
        {"a full queue keeps nothing more", {8000, 320}, 8000, true},
        {"blocks as the receiver writes them", {320, 320, 640}, 1280, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto caseScript = std::make_shared<FakeAudioScript>();
        caseScript->gatedOpen = true;
        const int blocks = c.kept / 320 + 3;
        caseScript->freeCalls = 3 + blocks;
        FakeAudioDeviceFactory caseFactory(caseScript);
        ComfortNoise caseNoise;
        EchoCanceller passThrough(nullptr);
        MPlayer player(WaveDeviceContext{nullptr, &passThrough, &caseFactory, &caseNoise});

        std::vector<int16_t> sent;
        int16_t next = 1;
        for (int bytes : c.writes) {
            std::vector<int16_t> block(static_cast<size_t>(bytes / 2));
            for (auto& sample : block) {
                sample = next++;
            }
            ZString write(reinterpret_cast<const char*>(block.data()), bytes);
            player.Write(write);
            sent.insert(sent.end(), block.begin(), block.end());
        }
        EXPECT_EQ(player.QueuedBytes(), c.kept);
        caseScript->openGate();
        ASSERT_TRUE(caseScript->waitForCalls(4 + blocks));
        EXPECT_EQ(player.QueuedBytes(), 0);

        // A queue two blocks or more above its target for ten turns is shed: what plays of it is the rest,
        // in order. Queues the player drains sooner lose nothing.
        const int shed = static_cast<int>(player.ShedBytes());
        EXPECT_EQ(shed > 0, c.shed);
        const std::vector<int16_t> played = caseScript->played.Samples();
        ASSERT_EQ(played.size(), static_cast<size_t>((3 + blocks) * kBlockSamples));
        const auto queuedEnd = played.begin() + 3 * kBlockSamples + (c.kept - shed) / 2;
        const std::vector<int16_t> queued(played.begin() + 3 * kBlockSamples, queuedEnd);
        if (shed == 0) {
            EXPECT_EQ(queued, std::vector<int16_t>(sent.begin(), sent.begin() + c.kept / 2));
        } else {
            // The samples were numbered on, so in order means rising; and each was among those kept.
            EXPECT_EQ(std::adjacent_find(queued.begin(), queued.end(), std::greater_equal<>()), queued.end());
            EXPECT_TRUE(std::includes(sent.begin(), sent.begin() + c.kept / 2, queued.begin(), queued.end()));
        }
        EXPECT_EQ(std::vector<int16_t>(queuedEnd, played.end()),
                  noiseSequence(static_cast<size_t>(played.end() - queuedEnd)));
    }
}

TEST_F(WaveDeviceThreadTest, PlayedBlocksGoToTheFarEndWhileTheyFit) {
    struct Case {
        int stored;  // far-end samples stored before the player starts
        int after;   // after three played blocks
    } cases[] = {
        {0, 3 * kBlockSamples},
        {65376, 65536},  // exactly one block fits
        {65500, 65500},  // a block no longer fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        auto caseScript = std::make_shared<FakeAudioScript>();
        caseScript->freeCalls = 5;  // three zero blocks, two played ones; the third played one waits
        FakeAudioDeviceFactory caseFactory(caseScript);
        ComfortNoise caseNoise;
        EchoCanceller caseAec(nullptr);
        const std::vector<int16_t> stored(static_cast<size_t>(c.stored), 1);
        ASSERT_TRUE(caseAec.AddFarEnd(stored.data(), c.stored));
        MPlayer player(WaveDeviceContext{nullptr, &caseAec, &caseFactory, &caseNoise});
        ASSERT_TRUE(caseScript->waitForCalls(6));
        EXPECT_EQ(caseAec.FarEndCount(), c.after);
    }
}

TEST_F(WaveDeviceThreadTest, PlayerLevelFollowsWhatWasHandedOver) {
    script->gatedOpen = true;
    script->freeCalls = 3 + 7;  // the eighth tone block waits in the device
    MPlayer player(context());
    const std::vector<int16_t> tone = alternating(8 * kBlockSamples, 1000);
    player.Write(reinterpret_cast<const char*>(tone.data()), static_cast<int>(tone.size() * 2));
    EXPECT_EQ(player.Level(), 0);
    script->openGate();
    ASSERT_TRUE(script->waitForCalls(11));
    // (level + 1000) >> 1 eight times from 0.
    EXPECT_EQ(player.Level(), 996);
}

TEST_F(WaveDeviceThreadTest, RecorderLevelIsTakenBeforeTheCanceller) {
    script->captureSamples = alternating(8 * kBlockSamples, 1000);
    script->freeCalls = 8;
    const std::vector<int16_t> farEnd(8 * kBlockSamples, 300);
    ASSERT_TRUE(aec.AddFarEnd(farEnd.data(), static_cast<int>(farEnd.size())));
    MRecorder recorder(context());
    ASSERT_TRUE(script->waitForCalls(9));

    EXPECT_EQ(recorder.Level(), 996);
    EXPECT_EQ(farFrames.size(), 8u);
    ZString taken(8 * 320);
    ASSERT_EQ(recorder.Read(&taken), 8 * 320);
    std::vector<int16_t> cleaned(8 * kBlockSamples);
    std::memcpy(cleaned.data(), taken.data, cleaned.size() * 2);
    for (size_t i = 0; i < cleaned.size(); ++i) {
        ASSERT_EQ(cleaned[i], script->captureSamples[i] - 300) << i;
    }
}

TEST_F(WaveDeviceThreadTest, RecorderQueueKeepsFiveHundredMillisecondsAndReadTakesFromTheFront) {
    const std::vector<int16_t> counting = countingSamples();
    std::unique_ptr<MRecorder> filled = fullRecorder(counting);
    ASSERT_NE(filled, nullptr);
    MRecorder& recorder = *filled;
    EXPECT_EQ(recorder.QueuedBytes(), 8000);

    // Each read takes as much as the buffer holds, from the front; the rest moves up.
    size_t at = 0;
    for (int capacity : {320, 1000, 10000}) {
        ZString dst(capacity);
        const int expectedBytes = std::min(capacity, 8000 - static_cast<int>(at) * 2);
        ASSERT_EQ(recorder.Read(&dst), expectedBytes);
        EXPECT_EQ(dst.length, 0);
        std::vector<int16_t> samples(static_cast<size_t>(expectedBytes / 2));
        std::memcpy(samples.data(), dst.data, static_cast<size_t>(expectedBytes));
        EXPECT_EQ(samples, std::vector<int16_t>(
                               counting.begin() + static_cast<std::ptrdiff_t>(at),
                               counting.begin() + static_cast<std::ptrdiff_t>(at) + expectedBytes / 2));
        at += samples.size();
    }
    ZString empty(320);
    EXPECT_EQ(recorder.Read(&empty), 0);
}

TEST_F(WaveDeviceThreadTest, KeepingTheNewestBytesDropsTheOldestFromTheFront) {
    const std::vector<int16_t> counting = countingSamples();
    std::unique_ptr<MRecorder> filled = fullRecorder(counting);
    ASSERT_NE(filled, nullptr);
    MRecorder& recorder = *filled;
    ASSERT_EQ(recorder.QueuedBytes(), 8000);

    EXPECT_EQ(recorder.KeepNewestInQueue(9000), 0);
    EXPECT_EQ(recorder.KeepNewestInQueue(640), 7360);
    ZString dst(1000);
    ASSERT_EQ(recorder.Read(&dst), 640);
    std::vector<int16_t> samples(320);
    std::memcpy(samples.data(), dst.data, 640);
    EXPECT_EQ(samples, std::vector<int16_t>(counting.begin() + 3680, counting.begin() + 4000));
    EXPECT_EQ(recorder.KeepNewestInQueue(320), 0);
}

// The same failure and shutdown cases for both threads.
template <typename Thread>
class WaveDeviceFailureTest : public WaveDeviceThreadTest {};
using WaveDeviceThreads = ::testing::Types<MPlayer, MRecorder>;
TYPED_TEST_SUITE(WaveDeviceFailureTest, WaveDeviceThreads);

TYPED_TEST(WaveDeviceFailureTest, DeviceFailuresSetTheAudioErrorFlag) {
    struct Case {
        const char* name;
        bool withFactory;
        bool devices;
        int openResult;
        int failAfter;
    } cases[] = {
        {"no factory", false, true, 0, -1},
        {"no device", true, false, 0, -1},
        {"open refused", true, true, -111, -1},
        {"device fails while running", true, true, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto caseScript = std::make_shared<FakeAudioScript>();
        caseScript->openResult = c.openResult;
        caseScript->failAfter = c.failAfter;
        FakeAudioDeviceFactory caseFactory(caseScript, c.devices);
        WaveDeviceContext context{nullptr, &this->aec, c.withFactory ? &caseFactory : nullptr, &this->noise};
        TypeParam thread(context);
        ASSERT_TRUE(waitUntilEnded(thread));
        EXPECT_TRUE(thread.AudioError());
    }
}

TYPED_TEST(WaveDeviceFailureTest, DestroyingReturnsWhileTheDeviceBlocks) {
    struct Case {
        const char* name;
        bool ignoresAbort;
        bool gatedOpen;
    } cases[] = {
        {"device waits until aborted", false, false},
        {"device that cannot be interrupted takes a block per call", true, false},
        {"device still opening", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto caseScript = std::make_shared<FakeAudioScript>();
        caseScript->freeCalls = 4;
        caseScript->ignoresAbort = c.ignoresAbort;
        caseScript->gatedOpen = c.gatedOpen;
        FakeAudioDeviceFactory caseFactory(caseScript);
        auto thread =
            std::make_unique<TypeParam>(WaveDeviceContext{nullptr, &this->aec, &caseFactory, &this->noise});
        if (!c.gatedOpen) {
            ASSERT_TRUE(caseScript->waitForCalls(5));
        }
        EXPECT_FALSE(thread->AudioError());
        auto destroyed = std::async(std::launch::async, [&] { thread.reset(); });
        ASSERT_EQ(destroyed.wait_for(10s), std::future_status::ready);
    }
}

TEST_F(WaveDeviceThreadTest, ComfortNoiseSharedByTwoPlayersLosesNoStep) {
    // Two threads drawing from one generator see between them exactly the values one thread would.
    ComfortNoise shared;
    ComfortNoise alone;
    std::vector<int> counts(16);
    std::vector<int> drawn;
    std::thread other([&] {
        for (int i = 0; i < 20000; ++i) {
            drawn.push_back(shared.NoiseSample());
        }
    });
    for (int i = 0; i < 20000; ++i) {
        ++counts[static_cast<size_t>(shared.NoiseSample())];
    }
    other.join();
    for (int v : drawn) {
        ++counts[static_cast<size_t>(v)];
    }
    for (int i = 0; i < 40000; ++i) {
        --counts[static_cast<size_t>(alone.NoiseSample())];
    }
    EXPECT_EQ(counts, std::vector<int>(16, 0));
}

TEST_F(WaveDeviceThreadTest, ToneLoopsFromFileCaptureToFilePlaybackAtTheDevicePace) {
    // The file devices pace both threads at one block per 20 ms: what the recorder captures is handed
    // to the player, as the receive path does, and comes out of the playback device.
    FileAudioDeviceFactory files;
    testsupport::ToneGenerator tone(1000, 8000);
    files.SetCaptureGenerator([&tone](int16_t* samples, int count) { tone.fill(samples, count); });
    EchoCanceller passThrough(nullptr);
    const WaveDeviceContext fileContext{nullptr, &passThrough, &files, &noise};
    MRecorder recorder(fileContext);
    MPlayer player(fileContext);
    // The loop runs at normal priority beside two real-time threads, so on a busy machine it may miss
    // some blocks: it goes on until ten blocks in a row have carried the tone.
    auto lastTenBlocks = [](const std::vector<AudioRecording::Block>& blocks) {
        std::vector<int16_t> samples;
        for (size_t i = blocks.size() - std::min<size_t>(blocks.size(), 10); i < blocks.size(); ++i) {
            samples.insert(samples.end(), blocks[i].samples.begin(), blocks[i].samples.end());
        }
        return samples;
    };
    ZString block(320);
    std::vector<AudioRecording::Block> played;
    // The meters show the level of the moment: read them while the tone flows, since the player goes
    // quiet as soon as nothing more is handed to it.
    int playerLevel = 0;
    int recorderLevel = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        const int n = recorder.Read(&block);
        player.Write(block.data, n);
        files.Recording()->WaitForBlocks(files.Recording()->BlockCount() + 1, 100ms);
        played = files.Recording()->Blocks();
        playerLevel = std::max(playerLevel, player.Level());
        recorderLevel = std::max(recorderLevel, recorder.Level());
        if (played.size() >= 30 && testsupport::goertzelAmplitude(lastTenBlocks(played), 1000) > 4000) {
            break;
        }
    }
    EXPECT_GT(testsupport::goertzelAmplitude(lastTenBlocks(played), 1000), 4000);
    EXPECT_FALSE(recorder.AudioError());
    EXPECT_FALSE(player.AudioError());

    // Never ahead of the device's pace (by a whole block: the first one may have been handed over late).
    for (size_t i = 1; i < played.size(); ++i) {
        EXPECT_GE(played[i].microseconds - played[0].microseconds, static_cast<int64_t>(i - 1) * 20000) << i;
    }
    EXPECT_GT(playerLevel, 1000);
    EXPECT_GT(recorderLevel, 1000);
}

}  // namespace
