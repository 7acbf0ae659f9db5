#pragma once

namespace quorvalen {

// The backtrace part of a crash report, written from a signal handler: no allocation, no locks, no stdio.
//
// One line per frame: "#3 0x55d0c0a1b2c3 /usr/bin/quorvalen+0x1b2c3 probeCrashHere+0x12". The module and the
// offset are what a developer needs with a shipped (Release) program, whose functions may be inlined and
// whose line tables may be kept aside: `addr2line -f -e <module> <offset>` names the function and line, and
// the "modules" section after the frames gives each module's GNU build id, which names the exact build the
// offsets belong to. The function name is there when the module exports it (the program does). Every
// address but the first is a return address, which in code the compiler laid out last before a function
// that never returns (abort, terminate) points past the caller's end, at the next function; so each frame is
// looked up, and its offset written, at the byte before: inside the call.

/// Writes `depth` frames and then the modules they lie in, with their build ids, to `out`.
void writeCrashFrames(int out, void* const* frames, int depth);

}  // namespace quorvalen
