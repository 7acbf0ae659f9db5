#pragma once

#include "app/CallOwner.h"
#include "base/String.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quorvalen {

class CallQueue;
class WorkerList;
struct Settings;

/// What the update check is given (borrowed; each must outlive it).
struct UpdateCheckServices {
    CallQueue* queue = nullptr;
    WorkerList* workers = nullptr;
    Settings* settings = nullptr;
    /// How long the user has given no input; empty: never idle, so no check ever runs.
    std::function<std::chrono::milliseconds()> idleTime;
    /// The local wall clock in seconds; empty: `currentLocalTime`.
    std::function<std::int64_t()> localTime;
    /// Writes the settings (empty: `saveSettings`).
    std::function<int()> saveSettings;
    /// True while any chat window stack exists; empty: none does.
    std::function<bool()> hasWindowStacks;
    /// Arranges for the program to start again with "/restart" once this run has ended; empty: no restart.
    std::function<void()> restartProgram;
    /// Runs the Exit command.
    std::function<void()> exitProgram;
    /// Worker thread: asks the maker's site about this version (`fetchUpdateInfo`); the reply's body when
    /// it was accepted. Empty: no check.
    std::function<std::optional<String>()> fetchUpdateInfo;
    /// Worker thread: downloads, checks and runs the installer (`installUpdate`); true once an installer
    /// ran. Empty: no install.
    std::function<bool()> installUpdate;
};

/// Updates: once a minute while signed in (timer 130), after five minutes without input, the maker's site
/// is asked at most every four hours whether this version needs an update; "need_update" starts the
/// installer. Once an installer has run, the next such idle minute restarts the program, but only while no
/// chat window is open.
///
/// Thread: UI thread; the network work runs on workers in the worker list, which post their results here
/// (dropped once this object is gone).
class UpdateCheck {
public:
    static constexpr std::chrono::milliseconds kIdleBeforeCheck{300000};
    /// Seconds of the settings' clock between checks (the clock going back also allows one).
    static constexpr std::int64_t kCheckInterval = 14400;

    explicit UpdateCheck(const UpdateCheckServices& services) : services_(services) {}
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    /// Timer 130 while signed in. Nothing unless the user has been idle for more than five minutes. After
    /// an install: restarts the program (and runs Exit) when no chat window stack exists. Otherwise, when
    /// more than 14399 seconds passed since `lastCheckForUpdate` (or it lies in the future), stores now
    /// there, saves the settings and starts the update-check worker.
    void check();
    /// The update-check worker's reply ("MainForm::rpcCheckForUpdateInfo"): a body that begins with
    /// "need_update" starts the installer worker.
    void onUpdateInfo(const String& body);
    /// The installer worker's report that an installer ran.
    void onInstalled() { updateInstalled_ = true; }

    bool updateInstalled() const { return updateInstalled_; }

private:
    std::int64_t now() const;

    UpdateCheckServices services_;
    CallOwner owner_;
    bool updateInstalled_ = false;
};

}  // namespace quorvalen
