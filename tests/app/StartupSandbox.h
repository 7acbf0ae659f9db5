#pragma once

#include "support/TestSupport.h"

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

/// A private world for start-up probes: its own data, configuration and runtime folders (so the
/// instance socket and the autostart entry are the sandbox's own), Qt's offscreen platform and fixed fonts.
class StartupSandbox {
public:
    StartupSandbox();
    /// The environment entries for a probe, with `extra` added or replacing the entry of the same name. For
    /// `runProbe` an entry "NAME=" removes the variable; TestProcess sets it empty, which the probe reads
    /// the same way.
    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const;
    std::string dataHome() const { return folder_.file("data"); }
    std::string dataFolder() const { return folder_.file("data") + "/Halvermoss/Quorvalen/"; }
    std::string crashesFolder() const { return dataFolder() + "crashes/"; }
    std::string configHome() const { return folder_.file("config"); }
    std::string runtimeFolder() const { return folder_.file("runtime"); }
    std::string file(const std::string& name) const { return folder_.file(name); }
    /// A fresh log path in the sandbox.
    std::string logPath(const std::string& name) const { return folder_.file(name + ".log"); }

private:
    TempDir folder_;
};

/// How a probe run ended.
struct ProbeResult {
    bool ended = false;   ///< false: it ran past the time-out and was killed
    int exitStatus = -1;  ///< the exit status when it exited
    int signal = 0;       ///< the signal that ended it, 0 when it exited
    std::string output;   ///< standard output and error
};

/// Runs the probe with the arguments (after the program path) and environment to its end.
ProbeResult runProbe(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                     const std::string& logPath,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));

/// The probe's argument vector: its path, then the arguments.
std::vector<std::string> probeCommand(const std::vector<std::string>& arguments = {});

/// Waits until the file exists and holds a line; false when the time-out passes.
bool waitForFileLine(const std::string& path, std::chrono::milliseconds timeout);

/// How often the part occurs in the text.
int countOf(const std::string& text, const std::string& part);

/// Names in a folder ("" entries and subfolders left out), sorted.
std::vector<std::string> filesIn(const std::string& folder);

}  // namespace testsupport
