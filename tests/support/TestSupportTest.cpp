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

// The port a program printed after a text: only in a line that starts with the text, only a whole line's
// number that can be a port; a program that ends without one gives 0 at once instead of at the time-out.
TEST(TestSupportTest, PortAfterATextIsReadFromAWholeLine) {
    testsupport::TempDir dir;
    const struct {
        const char* script;
        int port;
    } cases[] = {
        {"echo starting; echo 'listening on 127.0.0.9:4321'; exec sleep 30", 4321},
        {"echo 'not listening on 127.0.0.9:1'; echo 'listening on 127.0.0.9:4321'; exec sleep 30", 4321},
        {"echo 'listening on 127.0.0.9:70000'", 0},
        {"echo 'listening on 127.0.0.9:'", 0},
        {"echo 'listening on 127.0.0.9:12ab'", 0},
        {"printf 'listening on 127.0.0.9:4321'", 0},
        {"echo 'cannot bind 127.0.0.9:0' >&2; exit 1", 0},
    };
    int run = 0;
    for (const auto& c : cases) {
        testsupport::TestProcess program;
        ASSERT_TRUE(program.start({"sh", "-c", c.script}, dir.file("log" + std::to_string(++run))));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(testsupport::waitForPortAfter(program, "listening on 127.0.0.9:", std::chrono::seconds(20)),
                  c.port)
            << c.script;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.script;
    }
}

}  // namespace
