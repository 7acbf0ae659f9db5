#pragma once

/// The program's diagnostic side channel (what a developer's debugger would show). Lines go to the
/// installed sink; without one they go to standard error only when QUORVALEN_DEBUG_OUTPUT is set in the
/// environment, so a normal run stays quiet. Safe from any thread.
void OutputDebugText(const char* text);

using DebugOutputSink = void (*)(const char* text);
/// Replaces the sink (null restores the default). Meant for start-up and tests.
void SetDebugOutputSink(DebugOutputSink sink);
