#pragma once

#include "base/String.h"
#include "base/Vector.h"

#include <QRect>
#include <QRegion>

#include <cstdint>
#include <optional>

class QWidget;

namespace quorvalen {

class Image;

// Placement, visibility and region helpers for the program's windows. UI thread only.

/// Centres a top-level window over its owner (over the primary screen when owner is null or not visible):
/// x = owner left + (owner width - window width) / 2, truncated toward zero, likewise y, both on the frame
/// rectangles. Then keeps it inside the work area of the screen it lands on: a right edge past the work
/// area's right puts it at work right - width, else an x left of the work area's left puts it at that left;
/// the same for bottom and top. The size is kept. Nothing when window is null.
void centerWindow(QWidget* owner, QWidget* window);

/// Resizes the window so that its client area (the widget itself, without frame) becomes width x height,
/// keeping its top-left corner. Nothing for a null window.
void setClientSize(QWidget* window, int width, int height);

/// The parent's direct child widgets (top-level windows it owns excluded), topmost first.
Vector<QWidget*> listChildWindows(QWidget* parent);

/// Enables or disables every child widget of the window and their children in turn, down the whole tree
/// (a modal step greys a panel's controls this way); top-level windows it owns and their contents are left
/// alone. Each widget gets the state itself, so enabling afterwards also enables a child that was disabled
/// on its own before. The window itself is not touched. Nothing for null.
void enableChildWindows(QWidget* window, bool enable);

/// Subtracts the rectangle of every direct child widget that is not hidden from the region, in the
/// parent's coordinates.
void excludeChildWindows(QWidget* parent, QRegion& region);

/// The image's rectangle (0, 0, width, height) less every pixel whose 0xAARRGGBB colour equals the key;
/// nullopt for a null image. An empty region means every pixel had the key colour.
std::optional<QRegion> regionFromColorKey(const Image* image, uint32_t keyArgb);

/// True when the window has been hidden (or a top-level window was never shown); false for null.
bool isWindowHidden(QWidget* window);

/// Where the window system has the shown top-level window now (its client area, in screen coordinates and
/// Qt's pixels), which Qt's geometry follows only once it has handled the window system's events: a window
/// manager's answer to a maximize or a restore comes in more than one step. On X11 the server is asked and
/// its pixels converted as Qt converts them (so the two match once Qt has caught up, at any scale factor);
/// elsewhere, or when it cannot tell, the window's geometry. The empty rectangle for null.
QRect geometryOnServer(QWidget* window);

/// True for a null window; false when its top-level window is not shown or is minimised. On X11 the
/// windows stacked above it are walked: true when none of them is mapped and overlaps it. Where the window
/// system does not tell the stacking order, true when it is the active window.
bool isWindowUnobscured(QWidget* window);

/// Like isWindowUnobscured, but for a child widget only windows that overlap the widget's own rectangle
/// count, so a window covering another part of its top-level window does not obscure it; nor does the
/// top-level window `ignoring`, when one is named.
bool isWidgetAreaUnobscured(QWidget* widget, const QWidget* ignoring = nullptr);

/// The first non-empty candidate that intersects no occupied rectangle, copied to out; false (out the
/// empty rectangle) when there is none.
bool firstFreeRect(const Vector<QRect>& candidates, const Vector<QRect>& occupied, QRect& out);

/// The text of a control (line edit, text edit, button, label, combo box) or the title of any other
/// window; "" for null.
String windowText(QWidget* window);

/// Sets the edit's text and puts the caret after its last character. Nothing for null or for a widget
/// that is not a line edit or text edit.
void setEditTextCaretEnd(QWidget* edit, const String& text);

}  // namespace quorvalen
