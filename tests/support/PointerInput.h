#pragma once

#include <QPoint>

#include <string>
#include <vector>

namespace testsupport {

// Real pointer input on the test program's X server, through xdotool (which finds the server through
// DISPLAY). Each call runs xdotool to its end, bounded at ten seconds; true when it succeeded. UI thread.
// Points are on the screen in Qt's pixels, as the program has its windows; xdotool is given the server's
// pixels under them (ServerPixels.h), so a test aims at the same place at any scale factor.
//
// Qt takes a press for the next click of a double-click when it comes with the same button within the
// double-click time and distance of the press before, in any window of the program, whichever test case
// made that one. Every press these helpers make is a click of its own: one that Qt could take so first
// waits out the double-click time of the press before it. A test that means a double- or triple-click
// says so with multiClickAt. Presses made with xdotool directly are not known here: press with these, or
// note such a press (notePressMadeDirectly).

/// Runs xdotool with the arguments.
bool xdotool(const std::vector<std::string>& arguments);

/// Moves the pointer to the screen point and waits until the server has it there. Nothing to do when it
/// is there already (xdotool would wait for a motion that never comes).
bool movePointer(QPoint point);

/// Presses the button where the pointer is, as a first click (see above); 1 is the left button.
bool pressButton(int button = 1);
/// Releases the button.
bool releaseButton(int button = 1);

/// Clicks the button where the pointer is, as a first click.
bool click(int button = 1);

/// Moves the pointer to the point and clicks the button there, as a first click.
bool clickAt(QPoint point, int button = 1);

/// Moves the pointer to the point and clicks the left button `clicks` times in quick succession, as one
/// double-click (2) or triple-click (3); its first press is a first click.
bool multiClickAt(QPoint point, int clicks);

/// Notes a press of the button made with xdotool directly where the pointer is now (one in a chain of
/// steps that must reach the X server at once), so that the next press made here waits out its double-click
/// time as after its own.
void notePressMadeDirectly(int button = 1);

/// Clicks the left button where the pointer is at once, as the next click of the click before (a
/// double-click whose first click the program has handled already, as a user's is).
bool nextClick();

}  // namespace testsupport
