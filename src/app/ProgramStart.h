#pragma once

#include "app/StartupHooks.h"

#include <string>
#include <vector>

namespace quorvalen {

/// Runs the program: computes the machine id, handles the switches ("/install", "/uninstall", "/restart",
/// "/clone"), keeps to one running instance per data folder (a second start shows the first instance and
/// exits), makes the application object, prepares the data folder, installs the crash handler, collects a
/// left-over diagnostic log, creates and shows the main form, runs the message loop until the program quits
/// and deletes the main form. While the loop runs, SIGTERM and SIGINT run the Exit command.
///
/// Returns the process's exit status: the message loop's code; 0 when the start handed over to a running
/// instance or after "/uninstall"; 1 after a start-up error, which is written to standard error and, once the
/// application object exists, shown through the hooks: 1001 no usable window system, 1003 the data folder
/// (with its code), 1004 no main window.
///
/// Thread: the process's main thread, once. `arguments` are the command line as given, the program path
/// first.
int runProgram(const std::vector<std::string>& arguments, const StartupHooks& hooks);

/// Deletes the replaced program an update left beside this one (this program's path + "_old") when it
/// holds anything; errors are ignored.
void deleteOldExecutable();

}  // namespace quorvalen
