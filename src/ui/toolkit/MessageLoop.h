#pragma once

namespace quorvalen {

/// Returns true when the loop that was given it should stop; called with the loop's argument.
using MessageLoopPredicate = bool (*)(void* argument);

/// Runs an event loop of the UI thread (a nested one when a loop already runs) until `predicate(argument)`
/// holds or the program quits. A null predicate runs until the program quits (the entry point's loop).
///
/// The predicate is asked when the loop starts, after the events already posted have been delivered, and
/// again each time `postMessageLoopCheck` is called; whatever can change a predicate's answer (ending a
/// modal dialog, closing a menu, stopping a wait) calls it. Only the innermost running loop asks its
/// predicate; a loop that ends has its enclosing loop asked again.
///
/// Quitting is `QCoreApplication::exit(code)`: it ends every running loop, the nested ones returning first,
/// and every loop started afterwards returns at once. (`QCoreApplication::quit` is not used: it closes
/// windows first. The application must have `quitOnLastWindowClosed` off.)
///
/// Returns 0 when the predicate stopped the loop, else the code given to `QCoreApplication::exit` (-1 when
/// the loop started after the quit).
///
/// Thread rules: UI thread only; needs the Qt application object. Every loop, nested ones included, delivers
/// all events, so the call queue keeps draining and timers keep firing inside it.
int runMessageLoop(MessageLoopPredicate predicate, void* argument);

/// UI thread. Asks the innermost running loop's predicate again once the events posted before this call have
/// been delivered. Does nothing when no loop runs.
void postMessageLoopCheck();

}  // namespace quorvalen
