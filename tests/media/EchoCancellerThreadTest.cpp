/*
 * Runs one producer thread and one consumer, the test's own thread, against a single canceller
 * with a recording engine. Nothing is checked while both run; the recorded frames are read after
 * the join. A shared 60 s deadline ends both loops if either side stalls.
 */
#include "FakeEchoEngine.h"

#include "media/EchoCanceller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// The playback thread appends while the capture thread takes: every played sample reaches the engine
// once and in order, behind which a frame is only zero-filled.
TEST(EchoCancellerThreads, PlayedSamplesReachTheEngineInOrder) {
    constexpr int kBlocks = 2000;
    constexpr int kBlock = 160;
    std::vector<std::vector<int16_t>> farFrames;
    EchoCanceller canceller(std::make_unique<mediatest::FakeEchoEngine>(&farFrames));
    std::atomic<bool> played{false};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

    std::thread player([&] {
        std::vector<int16_t> block(kBlock);
        for (int b = 0; b < kBlocks; ++b) {
            for (int i = 0; i < kBlock; ++i) {
                // Values run from 1 to 30000 and start again, so they fit int16_t and are never 0:
                // a zero in a recorded frame can only be filling.
                block[static_cast<size_t>(i)] = static_cast<int16_t>(1 + (b * kBlock + i) % 30000);
            }
            // A refused block is offered again unchanged, so a full store delays samples without
            // losing them.
            while (!canceller.AddFarEnd(block.data(), kBlock)) {
                if (std::chrono::steady_clock::now() > deadline) {
                    return;
                }
                std::this_thread::yield();
            }
        }
        played = true;
    });
    std::vector<int16_t> captured(kBlock);
    // The flag is read before the count: once it is true, an empty store means drained.
    while ((!played || canceller.FarEndCount() > 0) && std::chrono::steady_clock::now() < deadline) {
        if (canceller.FarEndCount() == 0) {
            std::this_thread::yield();  // keeps the recorded frames few while the player is behind
            continue;
        }
        canceller.Process(captured.data(), kBlock);
    }
    player.join();
    ASSERT_TRUE(played);

    int next = 0;
    for (const auto& frame : farFrames) {
        size_t i = 0;
        for (; i < frame.size() && frame[i] != 0; ++i) {
            ASSERT_EQ(frame[i], 1 + next % 30000) << "sample " << next;
            ++next;
        }
        for (; i < frame.size(); ++i) {
            ASSERT_EQ(frame[i], 0) << "a played sample behind a gap, after sample " << next;
        }
    }
    EXPECT_EQ(next, kBlocks * kBlock);
}
