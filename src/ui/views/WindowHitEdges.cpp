/*
 * Maps a hit-test result to Qt's resize edges and to the matching cursor, with two switches that
 * must stay in step.
 */
#include "ui/views/WindowHitEdges.h"

namespace quorvalen {

Qt::Edges hitEdges(MainWindowHit hit) {
    switch (hit) {
    case MainWindowHit::Left: return Qt::LeftEdge;
    case MainWindowHit::Right: return Qt::RightEdge;
    case MainWindowHit::Bottom: return Qt::BottomEdge;
    case MainWindowHit::BottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case MainWindowHit::BottomRight: return Qt::BottomEdge | Qt::RightEdge;
    // There is no default label, so a compiler can warn when the enum gains a value that is not
    // handled here.
    case MainWindowHit::Client: break;
    }
    return {};
}

Qt::CursorShape hitCursor(MainWindowHit hit) {
    switch (hit) {
    case MainWindowHit::Left:
    case MainWindowHit::Right: return Qt::SizeHorCursor;
    case MainWindowHit::Bottom: return Qt::SizeVerCursor;
    // The bottom-left corner moves along the diagonal from lower left to upper right, the
    // bottom-right corner along the other one.
    case MainWindowHit::BottomLeft: return Qt::SizeBDiagCursor;
    case MainWindowHit::BottomRight: return Qt::SizeFDiagCursor;
    case MainWindowHit::Client: break;
    }
    return Qt::ArrowCursor;
}

}  // namespace quorvalen
