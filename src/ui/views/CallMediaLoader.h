#pragma once

#include "call/VandrelMediaFactory.h"
#include "media/plugin/CallMediaPlugin.h"

#include <memory>
#include <mutex>
#include <string>

namespace quorvalen {

/// The program's media factory: loads the call's media engine plug-in when the first session asks for its
/// media (the first call placed, or the first incoming session) and hands every session to the engine's
/// factory from then on. Where the plug-in is missing or cannot be loaded, the session gets media that
/// refuse to start, so the call ends as one whose media could not start (`EndedByCannotStartRTP`, the line
/// in the call's chat window) and the reason goes to the standard error; the next session tries again, so a
/// plug-in put back in place works without a restart. The plug-in stays loaded until the process ends.
///
/// The plug-in's code runs as soon as it is loaded (its constructors run inside `dlopen`), so the file is
/// checked first (`CheckedPluginFile`): a relative path, a file or any folder above it that others may
/// change, or a file that is not a shared object defining the entry point is refused without loading it;
/// the file loaded is the one checked (`loadCheckedPlugin`). An entry point that makes no engine fails the
/// load as a refusal does.
///
/// Ownership: made by `ProgramCallEngine`; outlives every session made with it.
/// Threads: `CreateMedia` from whichever thread makes a session (a lock orders the load); the rest on the
/// thread that owns it.
class CallMediaLoader final : public VandrelMediaFactory {
public:
    /// path: the plug-in's file (`pluginPath()` for the program); setup: what the engine is made with.
    CallMediaLoader(std::string path, CallMediaSetup setup);
    ~CallMediaLoader() override;
    CallMediaLoader(const CallMediaLoader&) = delete;
    CallMediaLoader& operator=(const CallMediaLoader&) = delete;

    std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession& session) override;

    /// Loads the engine unless it is loaded: false when it cannot be, with the reason in `failure`.
    bool load();
    /// Whether the engine is loaded, and why the latest attempt failed (empty when none did).
    bool loaded() const;
    std::string failure() const;

    /// The plug-in beside the running program, or the file QUORVALEN_MEDIA_PLUGIN names (tests, whose
    /// programs live elsewhere in the build tree). Loading the plug-in runs its code with the program's
    /// rights, so `load` takes only an absolute path, and only a file that `CheckedPluginFile` passes.
    static std::string pluginPath();

private:
    /// The engine's factory, loaded first if need be; null when it cannot be loaded.
    VandrelMediaFactory* engineFactory();

    const std::string path_;
    const CallMediaSetup setup_;
    mutable std::mutex mutex_;
    std::unique_ptr<CallMediaEngine> engine_;
    std::string failure_;
};

}  // namespace quorvalen
