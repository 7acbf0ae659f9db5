#pragma once

#include <cstdint>

namespace quorvalen {

// The crash handler: on SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT (abort and std::terminate included) it
// writes a text crash report into the crashes folder, named "quorvalen_" + version + "_" + machine id +
// "_" + local time in seconds + ".dmp" (the crash-upload worker looks for that name), and starts the
// program again with "/restart" unless the crash came within 30 seconds of start-up or three restarts
// already happened in the last ten minutes. The process then ends by the signal it got.
//
// The report holds the signal, its code, the fault address, the crashing thread, the version, the time, a
// backtrace with each frame's module, offset and (where the module exports it) function, the modules' build
// ids (CrashFrames.h) and the executable mappings of the process. Crashes on several threads are handled one
// after the other; the last one ends the process.

/// The environment variable that carries the UTC times of earlier crash restarts (seconds, comma-separated)
/// to the restarted process, so the restart budget survives the restart.
inline constexpr const char* kCrashRestartsVariable = "QUORVALEN_CRASH_RESTARTS";

/// Installs the handler for the whole process, with an alternate signal stack for the calling thread (so a
/// stack overflow on it is still reported). Everything the handler needs (the report's name, the version,
/// the machine id, the executable's path, the restart's environment) is gathered now, because a signal
/// handler may not allocate. Call once, on the UI thread, after the data folder and the machine id are
/// ready. `startUtc` is the process's start time in UTC seconds. False when the handler could not be
/// installed.
bool installCrashHandler(int64_t startUtc);

}  // namespace quorvalen
