#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/FormatElement.h"
#include "ui/toolkit/FormatLine.h"
#include "ui/toolkit/Rect.h"
#include "ui/toolkit/TextMetrics.h"

#include <QSize>

#include <cstdint>

namespace quorvalen {

class Canvas;
class FontRef;

/// A small rich-text block (contact rows, toasts, the About and add-friends texts): runs of text, each in
/// its own font and colour, word-wrapped into lines for a width and painted inside a rectangle, aligned
/// left, right or centred, optionally limited to a number of lines and scrolled up by some pixels.
///
/// Use: `append` the runs, set the alignment, line limit and rectangle, call `layout` with the width (again
/// whenever the width or the text changes), then `paint` in each paint event.
///
///     FormattedText row;
///     row.append(name, 0x000000, FontRef::get(9, FontBold));
///     row.append(" " + status, 0x808080, defaultFont());
///     row.setMaxLines(2);
///     QSize size(180, 0);
///     row.layout(&size);                       // size.height() is now the block's height
///     row.setRect({4, 2, 4 + 180, 2 + size.height()});
///     row.paint(canvas);
///
/// Line breaking: a line breaks after the last space that still fits, or at a newline; a word wider than
/// the width is split after its last unit that fits. Spaces at a break stay at the end of the upper line.
/// Every piece of a line lies within one run. With a line limit, layout stops once that many lines are
/// made and the rest of the text is not shown.
///
/// Thread: UI thread (it measures with the font cache). Ownership: the block keeps its own copy of the text
/// and references to its fonts.
class FormattedText {
public:
    enum Alignment : int { AlignLeft = 0, AlignRight = 1, AlignCentre = 2 };

    /// Where one piece of a line is drawn, relative to the block's rectangle: the left end of the piece and
    /// its baseline, scroll offset already taken off.
    struct PlacedPiece {
        const FormatElement* piece;
        int x;
        int baseline;
    };

    FormattedText() = default;

    /// Adds a run: the text in that colour (0xRRGGBB) and font.
    void append(const String& text, uint32_t colour, const FontRef& font);

    /// Breaks the runs into lines for the width `size->width()` (a width of 0 or less means no limit: only
    /// newlines break) and writes the height of all the lines into `size->height()`. Replaces the lines of
    /// the last layout. Nothing for null.
    void layout(QSize* size, const TextMetrics& metrics = fontCacheMetrics());

    /// Draws the lines inside the rectangle (relative to the canvas's origin), clipped to it. Each line
    /// reads left to right: a right-aligned line ends at the right edge, a centred one has equal room on
    /// both sides. Lines that end above the scroll offset are skipped, and drawing stops below the
    /// rectangle. Afterwards the canvas's origin and clip are as before (the painter clipped to that clip);
    /// its font and colour are the last piece's.
    void paint(Canvas& canvas) const;

    /// The pieces `paint` draws and where, for the current lines, rectangle, alignment and scroll offset.
    Vector<PlacedPiece> placedPieces() const;

    int alignment() const { return alignment_; }
    void setAlignment(int alignment) { alignment_ = alignment; }
    /// 0 means no limit.
    int maxLines() const { return maxLines_; }
    void setMaxLines(int lines) { maxLines_ = lines; }
    /// Pixels of the laid-out text hidden above the rectangle.
    int scrollOffset() const { return scrollOffset_; }
    void setScrollOffset(int pixels) { scrollOffset_ = pixels; }
    const Rect& rect() const { return rect_; }
    void setRect(const Rect& rect) { rect_ = rect; }

    const String& text() const { return text_; }
    /// The runs in text order, contiguous from index 0.
    const Vector<FormatElement>& runs() const { return runs_; }
    /// The lines of the last layout.
    const Vector<FormatLine>& lines() const { return lines_; }

private:
    int alignment_ = AlignLeft;
    int maxLines_ = 0;
    int scrollOffset_ = 0;
    Rect rect_;
    String text_;
    Vector<FormatElement> runs_;
    Vector<FormatLine> lines_;
};

}  // namespace quorvalen
