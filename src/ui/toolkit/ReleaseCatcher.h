#pragma once

namespace quorvalen {

/// Takes the pointer until the mouse button held now is released, so that the release reaches the program.
///
/// A window that holds the pointer for a press may leave the screen before the press ends (the chat it was
/// carried in closed, the window was minimized). The X server then sends the release to whatever window is
/// under the pointer, often another program's, and Qt goes on taking the button for held: its next press
/// would be lost, and a widget could go on receiving the pointer. A small window of the program's own, off
/// the screen and never activated, takes the pointer over instead until the release has come.
///
/// UI thread only.

/// A hold on the pointer begins: the catching window is put on the screen now, so that it can take the
/// pointer over at once when it must (the X server grants no grab on a window not yet mapped, and the
/// release could come before the window is).
void prepareReleaseCatch();

/// The hold ends before the release: the catching window takes the pointer until the release comes, which
/// the program then receives wherever the pointer is. When no button is held any more, it only leaves the
/// screen (as endReleaseCatch).
void catchRelease();

/// The hold ended with the release: the catching window leaves the screen (nothing while it holds the
/// pointer for a release still to come).
void endReleaseCatch();

}  // namespace quorvalen
