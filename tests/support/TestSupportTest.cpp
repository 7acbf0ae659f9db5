/*
 * Runs real programs through the test-support helpers and checks what comes back: exit status,
 * captured output, a port read from a log, and the text that explains a failure. The port test
 * walks a table of shell scripts. The failure test builds a table of closures, each returning a
 * failure text, pairs them with the pieces expected in it and hands the table to
 * expectEachSaysWhy.
 */
#include "support/FailureCases.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

// The helpers every server test leans on: a started program is stopped by its process id, and a
// command's exit status and output come back.
TEST(TestSupportTest, ProcessesAreStartedAndStopped) {
    // Declared before the process that logs into it: C++ destroys in reverse order, so the process
    // is stopped before its folder is removed.
    testsupport::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    EXPECT_EQ(testsupport::runCommand({"sh", "-c", "echo hi; exit 3"}, std::chrono::seconds(5), dir.file("out")), 3);
    EXPECT_EQ(testsupport::readFile(dir.file("out")), "hi\n");

    testsupport::TestProcess sleeper;
    // The sleep lasts far longer than the test, so running() turning false below comes from stop()
    // and not from the program ending by itself.
    ASSERT_TRUE(sleeper.start({"sleep", "30"}, dir.file("log"))) << sleeper.failure();
    EXPECT_TRUE(sleeper.running());
    sleeper.stop();
    EXPECT_FALSE(sleeper.running());
    EXPECT_GT(testsupport::freeTcpPort(), 0);
    EXPECT_GT(testsupport::freeUdpPort(), 0);
    // The inner block on the next line ends the second folder's life before the check, so its
    // destructor has already run when exists() looks for the path.
    std::string path = dir.path();
    { testsupport::TempDir gone; path = gone.path(); }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The port a program printed after a text: only in a line that starts with the text, only a whole line's
// number that can be a port; a program that ends without one gives 0 at once instead of at the time-out.
TEST(TestSupportTest, PortAfterATextIsReadFromAWholeLine) {
    testsupport::TempDir dir;
    // The scripts that expect 4321 stay alive through exec sleep, so the port is read from a
    // running program. The others end: 70000 is above the largest port, 65535, "12ab" has letters
    // after its digits, and printf writes no newline, so its line is never complete.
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
    // Numbers the logs from log1 on, so that a port line left by one script cannot be found for
    // the next.
    int run = 0;
    for (const auto& c : cases) {
        testsupport::TestProcess program;
        ASSERT_TRUE(program.start({"sh", "-c", c.script}, dir.file("log" + std::to_string(++run))));
        // The wait may take 20 s but must be over within 10 s: a wait that noticed the program's
        // end only by its time-out would return the right 0 and still fail here.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(testsupport::waitForPortAfter(program, "listening on 127.0.0.9:", std::chrono::seconds(20)),
                  c.port)
            << c.script;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.script;
    }
}

// A start that fails says, at once, which step failed and why: the command with the errno of what could not
// be opened or run, its exit status or signal with its output, or what a wait on it missed.
TEST(TestSupportTest, AFailedStartSaysWhichStepFailedAndWhy) {
    using namespace std::chrono_literals;
    using testsupport::TestProcess;
    testsupport::TempDir dir;
    int heldPort = 0;
    // Held until the close at the end of the test, so that the port waits in between are refused
    // and cannot reach some other program that took the port.
    const int held = testsupport::closedLoopbackPort(heldPort);
    ASSERT_GE(held, 0);
    const std::string heldAddress = "127.0.0.1:" + std::to_string(heldPort);
    // Starts the program and returns what it says of itself after the wait (if any) gave up.
    const auto failedStart = [&](const std::vector<std::string>& argv, const std::string& log,
                                 const std::function<bool(TestProcess&)>& wait,
                                 const std::string& folder = {}) {
        // The failure text is taken while the process object still lives, since its destructor
        // stops the program and the text may have to say that it still runs. When the start itself
        // fails the wait is skipped.
        TestProcess process;
        if (process.start(argv, log, {}, folder)) {
            EXPECT_FALSE(wait(process)) << argv.back();
        }
        return process.failure();
    };
    // Returns false so that a start which unexpectedly succeeds passes the check in failedStart
    // and shows up as a wrong failure text instead.
    const auto noWait = [](TestProcess&) { return false; };
    // For scripts that end by themselves: the wait then gives up at the program's end, well before
    // its 20 s.
    const auto portWait = [&](TestProcess& process) {
        return testsupport::waitForTcpPort(process, "127.0.0.1", heldPort, 20s);
    };
    // The closures capture the folder, the port and the helpers by reference, so they must run
    // before this scope ends.
    const std::vector<testsupport::FailureCase> cases = {
        {"a missing program",
         [&] {
             // The expected text breaks off at the opening bracket and resumes at the errno, so
             // what stands between them is left unchecked.
             return failedStart({"quorvalen-no-such-program", "--flag"}, dir.file("missing.log"), noWait);
         },
         {"`quorvalen-no-such-program --flag` could not start",
          "no program quorvalen-no-such-program in PATH (", "No such file or directory (ENOENT)"}},
        {"a program that cannot be run",
         [&] { return failedStart({dir.path()}, dir.file("folder.log"), noWait); },
         {"could not start: the program " + dir.path() + " could not be run", "(EACCES)"}},
        {"an output file in an unwritable folder",
         [&] { return failedStart({"true"}, "/sys/quorvalen-test.log", noWait); },
         {"`true` could not start: its output file /sys/quorvalen-test.log could not be opened",
          "Permission denied (EACCES)"}},
        {"a missing working folder",
         [&] { return failedStart({"true"}, dir.file("cd.log"), noWait, dir.file("nowhere")); },
         {"its working folder " + dir.file("nowhere") + " could not be entered", "(ENOENT)"}},
        {"a server that exits at once",
         [&] {
             // The message goes to stderr and is still expected in the failure text, so the log
             // has to take both output streams.
             return failedStart({"sh", "-c", "echo cannot listen >&2; exit 4"}, dir.file("exits.log"),
                                portWait);
         },
         {"exited with status 4 after",
          "the test waited for a connection on " + heldAddress + " when it ended", "cannot listen"}},
        {"a server that crashes",
         [&] {
             // $$ is the shell's own process id, so the started program itself dies of the signal,
             // rather than exiting normally after a child did.
             return failedStart({"sh", "-c", "echo about to crash; kill -SEGV $$"}, dir.file("crash.log"),
                                portWait);
         },
         {"was ended by signal 11 (SIGSEGV)", "about to crash"}},
        {"a server that never answers on a held port",
         [&] {
             return failedStart({"sh", "-c", "echo waiting; exec sleep 30"}, dir.file("held.log"),
                                [&](TestProcess& p) {
                                    // This wait runs its full length because the program stays
                                    // alive, hence the short limit; 300 ms reads as "0.3 s" in the
                                    // text.
                                    return testsupport::waitForTcpPort(p, "127.0.0.1", heldPort, 300ms);
                                });
         },
         {"still runs; a connection on " + heldAddress + " did not come within 0.3 s", "waiting"}},
        {"a line that never comes",
         [&] {
             // Even a clean exit with status 0 must fail the wait, as the text can no longer come.
             return failedStart({"sh", "-c", "echo starting up; exit 0"}, dir.file("line.log"),
                                [](TestProcess& p) { return testsupport::waitForOutput(p, "ready", 20s); });
         },
         {"exited with status 0", "the test waited for \"ready\" in its output when it ended",
          "starting up"}},
        {"a command that exits with a status",
         [] {
             return testsupport::runCommandResult({"sh", "-c", "echo bad key >&2; exit 3"}, 5s).failure;
         },
         {"`sh -c 'echo bad key >&2; exit 3'` exited with status 3", "bad key"}},
        {"a command whose output goes to a file",
         [&] {
             // The file already holds a line and the command appends to it. The expected piece has
             // "this run" straight after the heading, so the older line must not be shown as this
             // command's output.
             testsupport::writeFile(dir.file("kept.out"), "an earlier run's line\n");
             return testsupport::runCommandResult({"sh", "-c", "echo this run; exit 2"}, 5s,
                                                  dir.file("kept.out"))
                 .failure;
         },
         {"exited with status 2", "(" + dir.file("kept.out") + "):\nthis run\n"}},
        {"a missing command",
         [] { return testsupport::runCommandResult({"quorvalen-no-such-program"}, 5s).failure; },
         {"no program quorvalen-no-such-program in PATH", "(ENOENT)"}},
        {"a command past its time-out",
         [] {
             return testsupport::runCommandResult({"sleep", "30"}, 200ms).failure;
         },
         {"`sleep 30` ran past its time-out of 0.2 s and was killed"}},
        {"a temporary folder in an unwritable folder",
         [] {
             // Set before the folder is made, because TempDir takes its place from TMPDIR; the old
             // value returns when the closure ends. Linux lets nobody, root included, create
             // folders in /sys.
             testsupport::ScopedEnv unwritable("TMPDIR", "/sys");
             testsupport::TempDir folder;
             EXPECT_EQ(folder.path(), "");
             // rfind with position 0 matches only at the start, so this checks the prefix: the
             // name stays under the folder that was not made.
             EXPECT_EQ(folder.file("x").rfind("/sys/quorvalen-test-", 0), 0u) << folder.file("x");
             return folder.failure();
         },
         {"no temporary folder could be made as /sys/quorvalen-test-", "(EPERM)"}},
        {"a file in an unwritable folder",
         [] { return testsupport::writeFileFailure("/sys/quorvalen-test.txt", "text"); },
         {"/sys/quorvalen-test.txt could not be opened for writing: Permission denied (EACCES)"}},
    };
    testsupport::expectEachSaysWhy(cases, 10s);
    // The counterpart to the cases above: success leaves the failure text empty.
    EXPECT_EQ(testsupport::runCommandResult({"true"}, 5s).failure, "");
    close(held);
}

}  // namespace
