#pragma once

#include <QtGlobal>

#include <optional>

class QTextDocument;

namespace quorvalen {

/// A height of a laid-out page named by its text: the line at that height, by the position of the line's
/// first character, and how far below the line's top the height lies. A new width or a zoom wraps the page's
/// lines anew and moves them, but keeps the positions, so the anchor finds the same words again wherever
/// they now stand: a line's number or its height in the page would name other text after the change.
struct LineAnchor {
    /// The anchor of page height y: the first line of which more than half lies below it, the line a reader
    /// whose view begins at y reads first (the line that holds y, or the next one when y lies in the lower
    /// half of a line or in the gap below it; else the page's last line). Empty when the page shows no line.
    static std::optional<LineAnchor> at(const QTextDocument& document, qreal y);

    /// The page height the anchor stands for in the document's present layout: its line's top, plus the
    /// offset in proportion to the line's present height while the offset lies within the line (a zoom
    /// changes it); above the line, in pixels, its part in the gap above the line at most as high as the gap
    /// is now; and at most the line's height below it. Empty when the position no longer lies in a line
    /// shown.
    std::optional<qreal> height(const QTextDocument& document) const;

    /// The document position of the first character of the line.
    int position = 0;
    /// The height minus the line's top: negative above the line, at least its height below the page's last.
    qreal offset = 0;
    /// The line's height when the anchor was taken.
    qreal lineHeight = 0;
    /// The gap between the line and the one shown above it when the anchor was taken.
    qreal gapAbove = 0;
};

}  // namespace quorvalen
