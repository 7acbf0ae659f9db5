/*
 * Moves a non-empty diagnostic log to the crashes folder by copy and delete, removing the source
 * only once the copy has returned 0.
 */
#include "DiagnosticLog.h"

#include "base/DataFolders.h"
#include "base/FileSystem.h"
#include "base/LocalTime.h"
#include "base/ProgramInfo.h"

namespace quorvalen {

void collectDiagnosticLog() {
    const String log = diagnosticLogPath();
    if (log.isEmpty() || fileSize(log) <= 0) {
        return;
    }
    const String moved = crashesFolder() + "quorvalen_diagnostic_" + programVersion() + "_" + machineId() +
                         "_" + String::number(currentLocalTime()) + ".log";
    // The target comes first, the source second.
    if (copyFile(moved, log) == 0) {
        deleteFile(log);
    }
}

}  // namespace quorvalen
