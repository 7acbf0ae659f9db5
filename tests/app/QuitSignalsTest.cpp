// The desktop asking the program to end, in real processes: the start-up probe gets SIGTERM (a session's
// logout) or SIGINT (Ctrl+C in a terminal) while its window is up, and ends through its Exit command, as
// the menu's Exit ends it, instead of dying of the signal.
#include "app/StartupSandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

TEST(QuitSignalsTest, SigtermAndSigintRunTheExitCommandOnceAndTheProgramEndsNormally) {
    const struct {
        const char* name;
        int signal;
        int times;           ///< sent at once, as to a process group and to the process itself
        bool againAtTheEnd;  ///< once more after its message loop ended, while its main form goes
    } cases[] = {{"SIGTERM", SIGTERM, 1, false},
                 {"SIGINT", SIGINT, 1, false},
                 {"SIGTERM twice", SIGTERM, 2, false},
                 {"SIGTERM, and again while it ends", SIGTERM, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartupSandbox sandbox;
        const std::string release = sandbox.file("release");
        TestProcess probe;
        ASSERT_TRUE(probe.start(probeCommand(), sandbox.logPath("probe"),
                                sandbox.environment({"PROBE_HOLD_END=" + release})));
        ASSERT_TRUE(waitForOutput(probe, "probe: started", 30s)) << probe.log();
        for (int i = 0; i < c.times; ++i) {
            ASSERT_EQ(kill(probe.pid(), c.signal), 0);
        }
        ASSERT_TRUE(waitForOutput(probe, "probe: ending", 30s)) << probe.log();
        if (c.againAtTheEnd) {
            ASSERT_EQ(kill(probe.pid(), c.signal), 0);
        }
        ASSERT_TRUE(writeFile(release, "go\n"));
        ASSERT_TRUE(waitForOutput(probe, "probe: ended status=0", 30s)) << probe.log();
        EXPECT_EQ(countOf(probe.log(), "probe: exit command"), 1) << probe.log();
    }
}

}  // namespace
