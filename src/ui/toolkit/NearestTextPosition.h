#pragma once

#include <QPointF>

class QTextDocument;

namespace quorvalen {

/// The text position a reader means by a point of a page (in the page's own coordinates), as in a text view
/// or a browser: on a line of text at the point's height, the position in its row nearest the point's x (a
/// point beside a row's end means its end, one left of its start its start); elsewhere, between two lines
/// (beside an avatar, in the margin between two messages), the end of the line above, which a selection takes
/// as the start of the line below; above the first line its start, below the last its end. Only lines that
/// show text count (`PageSelection::showsText`), so no point means the end or start of the whole page unless
/// it lies beyond all of its text.
///
/// The lines of text are found by their height, for which they must stand in the page's order from top to
/// bottom, as they do in pages of runs and paragraphs (the cells of one table row stand side by side: the one
/// nearest the point's x is taken). Costs a number of steps that grows with the logarithm of the page's
/// length. 0 for a page that shows no text.
///
/// Thread: UI thread only (it lays the page out where it is not yet).
int nearestTextPosition(const QTextDocument& document, QPointF point);

}  // namespace quorvalen
