#pragma once

#include "base/String.h"

namespace quorvalen {

/// The program's version as "major.minor.build" in plain decimal, fixed when it was built.
String programVersion();

/// The operating system's product name ("PRETTY_NAME" of os-release, else the kernel's name); "Windows"
/// when neither can be read.
String windowsProductName();

/// The full path of the running executable (at most 1023 units); "" when it cannot be read or is longer.
String moduleFilePath();

/// The machine identifier that start-up computed and recorded with `setMachineId` ("" before). Safe from
/// any thread.
String machineId();
void setMachineId(const String& id);

}  // namespace quorvalen
