// The update check on the minute's housekeeping, the installer it starts, the restart after an install
// and the crash upload at start, with the web requests faked.
#include "OwnStatusFixture.h"
#include "support/EventLoopSupport.h"

#include "app/UpdateCheck.h"
#include "app/WorkerList.h"

#include <atomic>
#include <optional>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

/// The controller with faked requests to the maker's site that count their calls (on the workers'
/// threads), a chat-window stack query and a restart that records its requests.
class UpdateCheckTest : public OwnStatusFixture {
protected:
    void SetUp() override {
        OwnStatusFixture::SetUp();
        adjustServices = [this](MainFormServices& s) {
            s.fetchUpdateInfo = [this]() -> std::optional<String> {
                ++checks;
                return reply;
            };
            s.installUpdate = [this] {
                ++installs;
                return installerRuns;
            };
            s.uploadCrashReports = [this] { ++uploads; };
            s.hasWindowStacks = [this] { return stacks; };
            s.restartProgram = [this] { ++restarts; };
        };
    }
    /// Waits until every worker has ended and runs what they posted.
    void finishWorkers() {
        ASSERT_TRUE(testsupport::processEventsUntil([this] {
            form->workers().reapWorkers();
            return form->workers().size() == 0;
        }));
        queue.runPending();
    }
    /// One minute of housekeeping (timer 130).
    void minute() {
        source->advance(60000);
        finishWorkers();
    }

    std::atomic<int> checks{0};
    std::atomic<int> installs{0};
    std::atomic<int> uploads{0};
    // Read on the workers' threads; set only while none runs.
    std::optional<String> reply = String(u"no_update");
    bool installerRuns = true;
    bool stacks = false;
    int restarts = 0;
};

TEST_F(UpdateCheckTest, AsksAfterFiveIdleMinutesAtMostEveryFourHoursUnlessTheClockWentBack) {
    make();
    signIn();
    idle = 300000ms;  // not more than five minutes
    minute();
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(settings.lastCheckForUpdate, 0);

    idle = 300001ms;
    const int savesBefore = saves;
    minute();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(settings.lastCheckForUpdate, wallClock);
    EXPECT_EQ(saves, savesBefore + 1);

    const std::pair<std::int64_t, bool> steps[] = {
        {14399, false},  // 14399 s since the last check
        {1, true},       // 14400 s
        {60, false},
        {-3600, true},  // the clock went back
    };
    for (const auto& [move, asks] : steps) {
        wallClock += move;
        const int before = checks;
        minute();
        EXPECT_EQ(checks, before + (asks ? 1 : 0)) << move;
        EXPECT_EQ(settings.lastCheckForUpdate == wallClock, asks) << move;
    }
    EXPECT_EQ(installs, 0);  // "no_update"
}

TEST_F(UpdateCheckTest, NeedUpdateStartsTheInstaller) {
    make();
    installerRuns = false;  // no install completes, so no restart is ever pending here
    const std::pair<const char16_t*, bool> bodies[] = {
        {u"need_update", true}, {u"need_update 1.4.0\n", true}, {u"no_update", false},
        {u"", false},           {u" need_update", false},       {u"NEED_UPDATE", false},
    };
    for (const auto& [body, starts] : bodies) {
        const int before = installs;
        form->updates().onUpdateInfo(body);
        finishWorkers();
        EXPECT_EQ(installs, before + (starts ? 1 : 0)) << String(body).toUtf8();
    }
    // Through the housekeeping: the check's reply reaches the installer.
    signIn();
    reply = String(u"need_update");
    idle = 600000ms;
    minute();
    finishWorkers();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(installs, 3);
    // A refused check (no reply) starts nothing.
    reply = std::nullopt;
    wallClock += 14400;
    minute();
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(installs, 3);
}

TEST_F(UpdateCheckTest, AfterAnInstallTheProgramRestartsOnceIdleWithNoChatWindowOpen) {
    make();
    signIn();
    installerRuns = false;  // an installer that could not run changes nothing
    form->updates().onUpdateInfo(u"need_update");
    finishWorkers();
    EXPECT_FALSE(form->updates().updateInstalled());

    installerRuns = true;
    form->updates().onUpdateInfo(u"need_update");
    finishWorkers();
    ASSERT_TRUE(form->updates().updateInstalled());
    const int checksBefore = checks;
    idle = 1000ms;  // in use: nothing
    minute();
    stacks = true;  // idle, but a chat window is open: nothing
    idle = 600000ms;
    minute();
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(window->destroyed, 0);
    EXPECT_EQ(form->connectionState(), ConnectionControl::kReady);

    stacks = false;
    minute();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(window->destroyed, 1);  // the Exit command ran
    EXPECT_EQ(form->connectionState(), ConnectionControl::kOffline);
    EXPECT_EQ(checks, checksBefore);  // no check once an update is installed
}

TEST_F(UpdateCheckTest, CrashReportsGoOutOnlyWithSendDebugToDevelopers) {
    for (const bool debug : {false, true}) {
        settings.syslogDebugX = debug;
        make();
        finishWorkers();
        EXPECT_EQ(uploads, debug ? 1 : 0) << debug;
        form.reset();
    }
}

}  // namespace
