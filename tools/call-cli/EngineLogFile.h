#pragma once

#include <string>

/// The call engine's log lines, written to a file as they come, each stamped with the monotonic clock's
/// milliseconds (the clock every process of the machine shares, so a peer's lines can be laid beside these)
/// and the writing thread. The engine's debug output goes here while one is open; one at a time.
class EngineLogFile {
public:
    /// Opens (truncates) the file and takes the debug output; `IsOpen` tells whether it could.
    explicit EngineLogFile(const std::string& path);
    ~EngineLogFile();
    EngineLogFile(const EngineLogFile&) = delete;
    EngineLogFile& operator=(const EngineLogFile&) = delete;

    bool IsOpen() const;
};
