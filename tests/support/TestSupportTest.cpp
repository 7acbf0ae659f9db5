#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The helpers every server test leans on: a started program is stopped by its process id, and a
// command's exit status and output come back.
TEST(TestSupportTest, ProcessesAreStartedAndStopped) {
    testsupport::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    EXPECT_EQ(testsupport::runCommand({"sh", "-c", "echo hi; exit 3"}, std::chrono::seconds(5), dir.file("out")), 3);
    EXPECT_EQ(testsupport::readFile(dir.file("out")), "hi\n");

    testsupport::TestProcess sleeper;
    ASSERT_TRUE(sleeper.start({"sleep", "30"}, dir.file("log")));
    EXPECT_TRUE(sleeper.running());
    sleeper.stop();
    EXPECT_FALSE(sleeper.running());
    EXPECT_GT(testsupport::freeTcpPort(), 0);
    EXPECT_GT(testsupport::freeUdpPort(), 0);
    std::string path = dir.path();
    { testsupport::TempDir gone; path = gone.path(); }
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
