#include "media/RefusedCheckLog.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint64_t kSecond = RefusedCheckLog::kInterval;

}  // namespace

TEST(RefusedCheckLogTest, AnAddressLogsAFewThenOneASecondWithTheCountLeftOut) {
    RefusedCheckLog log;
    struct Row {
        uint64_t at;
        bool logged;
        int64_t skipped;
    } rows[] = {
        {0, true, 0},           {1, true, 0},           {2, true, 0},
        {3, true, 0},           {4, true, 0},           {5, false, 0},
        {6, false, 0},          {kSecond + 4, true, 2}, {kSecond + 5, false, 0},
        {2 * kSecond, false, 0}, {2 * kSecond + 4, true, 2},
    };
    for (const Row& row : rows) {
        const RefusedCheckLog::Verdict verdict = log.Refused(0x0600007F, row.at);
        EXPECT_EQ(verdict.log, row.logged) << row.at;
        EXPECT_EQ(verdict.skipped, row.skipped) << row.at;
    }
}

TEST(RefusedCheckLogTest, AllAddressesTogetherLogABoundedNumberPerSecond) {
    RefusedCheckLog log;
    // More addresses than it remembers, each with its burst: the shared budget still holds.
    int logged = 0;
    for (uint32_t address = 1; address <= 100; ++address) {
        for (int i = 0; i < RefusedCheckLog::kBurst; ++i) {
            logged += log.Refused(address, 10).log ? 1 : 0;
        }
    }
    EXPECT_EQ(logged, RefusedCheckLog::kPerInterval);
    // A second later the budget is back; an address that was logged before reports what it missed.
    const RefusedCheckLog::Verdict next = log.Refused(100, 10 + kSecond);
    EXPECT_TRUE(next.log);
    EXPECT_EQ(next.skipped, RefusedCheckLog::kBurst);
}
