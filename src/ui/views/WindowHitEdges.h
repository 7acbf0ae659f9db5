#pragma once

#include "app/MainWindowGeometry.h"

#include <Qt>

namespace quorvalen {

// What a hit-tested point of a frameless window means to Qt: the edges a press there resizes and the
// cursor shown over it. Shared by the main window and the chat windows, which hit-test alike. UI thread.

/// The edges a press at a point of that kind resizes; none in the client area.
Qt::Edges hitEdges(MainWindowHit hit);
/// The arrow in the client area, else the resize cursor of the edge or corner.
Qt::CursorShape hitCursor(MainWindowHit hit);

}  // namespace quorvalen
