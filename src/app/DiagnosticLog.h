#pragma once

namespace quorvalen {

/// Start-up: when the diagnostic log ("quorvalen_diagnostic.log" in the data folder) holds anything, it is
/// copied into the crashes folder as "quorvalen_diagnostic_" + version + "_" + machine id + "_" + local
/// time in seconds + ".log" (replacing a file of that name) for the crash-upload worker, and deleted once
/// the copy is complete; an empty log stays where it is. Failures are ignored (a log whose copy failed is
/// kept). UI thread, after the data folder is ready.
void collectDiagnosticLog();

}  // namespace quorvalen
