// The crash handler in real processes: the start-up probe crashes on purpose once its window is up, with
// AddressSanitizer's own handlers for those signals off so that the program's handler runs.
#include "app/CrashHandler.h"
#include "app/StartupSandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

const std::string kSanitizerOptions =
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0:detect_leaks="
    "0";

std::string restartsEntry(const std::vector<long long>& agesInSeconds) {
    std::string entry = std::string(quorvalen::kCrashRestartsVariable) + "=";
    const long long now = std::time(nullptr);
    for (std::size_t i = 0; i < agesInSeconds.size(); ++i) {
        entry += (i == 0 ? "" : ",") + std::to_string(now - agesInSeconds[i]);
    }
    return entry;
}

std::vector<std::string> reports(const StartupSandbox& sandbox) {
    std::vector<std::string> names;
    for (const std::string& name : filesIn(sandbox.crashesFolder())) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dmp") == 0) {
            names.push_back(name);
        }
    }
    return names;
}

struct CrashCase {
    const char* name;
    const char* crash;
    int startAge;  // seconds since the process started when it crashes (whole seconds: a margin for slow
                   // starts)
    std::vector<long long> earlierRestarts;  // ages of earlier crash restarts, in seconds
    int signal;
    bool restarts;
};

/// What a developer needs to find the crashing function in any build, optimised and stripped of line
/// tables included: each frame's module and offset, which a tool resolves in the build the module's build
/// id names, and the function's name where the module exports it. An optimised build may move the path to
/// a noreturn call into a part of its own ("probeCrashHere.cold"), which no module exports: the offset
/// still finds it.
void expectTheCrashingFunctionCanBeFound(const std::string& report, const StartupSandbox& sandbox) {
    static const std::regex frame(R"(#\d+ 0x[0-9a-f]+ (\S+)\+(0x[0-9a-f]+)( \S+)?\n)");
    static const std::regex crashing(R"(probeCrashHere(\.cold)?)");
    std::string module;
    std::string symbol;
    int frames = 0;
    for (std::sregex_iterator it(report.begin(), report.end(), frame), end; it != end && module.empty(); ++it) {
        ++frames;
        const std::string resolved = sandbox.file("addr2line-" + std::to_string(frames) + ".txt");
        ASSERT_EQ(runCommand({"addr2line", "-f", "-e", (*it)[1], (*it)[2]}, 30s, resolved), 0);
        const std::string text = readFile(resolved);
        if (std::regex_match(text.substr(0, text.find('\n')), crashing)) {
            module = (*it)[1];
            symbol = (*it)[3];
        }
    }
    ASSERT_FALSE(module.empty()) << "none of " << frames << " frames resolves to the crashing function\n"
                                 << report;
    if (!symbol.empty()) {
        EXPECT_EQ(symbol.rfind(" probeCrashHere+0x", 0), 0u) << "the frame's name is the function's\n" << report;
    }

    const std::string notes = sandbox.file("notes.txt");
    ASSERT_EQ(runCommand({"readelf", "-n", module}, 30s, notes), 0);
    std::smatch id;
    const std::string noteText = readFile(notes);
    ASSERT_TRUE(std::regex_search(noteText, id, std::regex(R"(Build ID: ([0-9a-f]+))"))) << noteText;
    EXPECT_NE(report.find("\nmodules:\n"), std::string::npos) << report;
    EXPECT_NE(report.find(module + " base 0x"), std::string::npos) << report;
    EXPECT_NE(report.find(" build-id " + id[1].str() + "\n"), std::string::npos)
        << "the module's build id " << id[1] << " is listed\n"
        << report;
}

class CrashHandlerTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashHandlerTest, WritesAReportAndRestartsOnlyOutsideTheLimits) {
    const CrashCase& c = GetParam();
    StartupSandbox sandbox;
    const std::string marker = sandbox.file("restarted");
    std::vector<std::string> extra = {kSanitizerOptions, std::string("PROBE_CRASH=") + c.crash,
                                      "PROBE_START_AGE=" + std::to_string(c.startAge),
                                      "PROBE_MARKER=" + marker};
    if (!c.earlierRestarts.empty()) {
        extra.push_back(restartsEntry(c.earlierRestarts));
    }
    const ProbeResult run = runProbe({}, sandbox.environment(extra), sandbox.logPath("crash"));
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.signal, c.signal) << "the process must end by its signal\n" << run.output;

    const std::vector<std::string> names = reports(sandbox);
    ASSERT_EQ(names.size(), 1u) << run.output;
    EXPECT_EQ(names[0].rfind("quorvalen_1.0.0_", 0), 0u) << names[0];
    const std::string report = readFile(sandbox.crashesFolder() + names[0]);
    EXPECT_NE(report.find("signal: " + std::to_string(c.signal) + " (SIG"), std::string::npos) << report;
    expectTheCrashingFunctionCanBeFound(report, sandbox);
    EXPECT_NE(report.find("startup_probe"), std::string::npos) << "the executable's mapping is listed\n"
                                                               << report;
    EXPECT_NE(report.find("end of report"), std::string::npos) << report;

    EXPECT_EQ(run.output.find("; restarting") != std::string::npos, c.restarts) << run.output;
    if (c.restarts) {
        ASSERT_TRUE(waitForFileLine(marker, 30s)) << "no \"/restart\" process wrote its marker";
        const pid_t restarted = std::stoi(readFile(marker));
        EXPECT_NE(restarted, 0);
    } else {
        EXPECT_TRUE(readFile(marker).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashHandlerTest,
    ::testing::Values(CrashCase{"SegvWithinThirtySeconds", "segv", 27, {}, SIGSEGV, false},
                      CrashCase{"SegvLaterRestarts", "segv", 31, {}, SIGSEGV, true},
                      CrashCase{"AbortRestarts", "abort", 31, {}, SIGABRT, true},
                      CrashCase{"TerminateSoonAfterStart", "terminate", 0, {}, SIGABRT, false},
                      CrashCase{"FourthCrashInTenMinutes", "segv", 100, {500, 300, 100}, SIGSEGV, false},
                      CrashCase{"OldRestartsDoNotCount", "segv", 100, {700, 650, 100}, SIGSEGV, true}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

TEST(CrashHandlerThreads, TwoThreadsCrashingAtOnceGetTwoCompleteReportsInTurn) {
    // The second thread faults once the first one's report has been started; when the scheduler lets the
    // first thread finish before the second even faults there is one report, so a few attempts are allowed.
    // Every attempt must leave complete reports only.
    bool bothReported = false;
    for (int attempt = 0; attempt < 8 && !bothReported; ++attempt) {
        StartupSandbox sandbox;
        const std::string marker = sandbox.file("restarted");
        const ProbeResult run =
            runProbe({},
                     sandbox.environment({kSanitizerOptions, "PROBE_CRASH=two-threads", "PROBE_START_AGE=31",
                                          "PROBE_MARKER=" + marker}),
                     sandbox.logPath("crash"));
        ASSERT_TRUE(run.ended) << run.output;
        EXPECT_EQ(run.signal, SIGSEGV) << run.output;
        const int notices = countOf(run.output, "Quorvalen crashed (SIGSEGV in thread");
        ASSERT_GE(notices, 1) << run.output;
        // Only one of the crashing threads starts the program again.
        EXPECT_EQ(countOf(run.output, "; restarting"), 1) << run.output;
        const std::vector<std::string> names = reports(sandbox);
        ASSERT_FALSE(names.empty());
        for (const std::string& name : names) {
            const std::string report = readFile(sandbox.crashesFolder() + name);
            // Written whole by one thread: one head, one end, nothing interleaved. Two crashes in the same
            // second share the name, and the later complete report replaces the earlier.
            EXPECT_EQ(countOf(report, "Quorvalen crash report"), 1) << report;
            EXPECT_EQ(countOf(report, "thread: "), 1) << report;
            EXPECT_EQ(report.rfind("end of report\n"), report.size() - 14) << report;
        }
        EXPECT_TRUE(waitForFileLine(marker, 30s));
        bothReported = notices == 2;
    }
    EXPECT_TRUE(bothReported) << "the two threads never crashed together";
}

}  // namespace
