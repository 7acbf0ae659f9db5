#pragma once

#include "base/String.h"
#include "base/Vector.h"

namespace quorvalen {

/// Runs a program file directly (no shell, no PATH search) with the arguments after its path, in this
/// process's environment and folder, and waits for it to end. Descriptors opened close-on-exec stay
/// behind. True when it ran and ended by itself, with its exit status in exitStatus; false when it could
/// not be started or was ended by a signal. Blocks until then: worker threads only.
bool runProgramAndWait(const String& path, const Vector<String>& arguments, int& exitStatus);

}  // namespace quorvalen
