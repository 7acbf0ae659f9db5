#pragma once

#include "app/MainFormControl.h"
#include "base/String.h"

#include <QCoreApplication>

#include <cstdint>
#include <functional>
#include <memory>

namespace quorvalen {

/// The parts of start-up that need Qt Widgets, which the controller does not include: the program's entry
/// point supplies them to `runProgram`.
struct StartupHooks {
    /// Makes the application object (a QApplication) from the arguments; they stay valid for its life.
    std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)> makeApplication;
    /// Shows a start-up error in a message box titled "Quorvalen" with the error icon and waits until it is
    /// closed. Called only once the application object exists.
    std::function<void(const String& message)> showStartupError;
    /// Makes the controller with its main window (not yet shown); null counts as failure.
    std::function<std::unique_ptr<MainFormControl>()> createMainForm;
    /// When the process started, in UTC seconds (0: when runProgram was called). The crash handler's
    /// restart rule counts from it.
    int64_t startUtc = 0;
};

}  // namespace quorvalen
