#pragma once

#include "base/Vector.h"
#include "ui/toolkit/FormatElement.h"
#include "ui/toolkit/TextMetrics.h"

namespace quorvalen {

/// One laid-out line of a `FormattedText`: its pieces from left to right, and the size they need.
class FormatLine : public Vector<FormatElement> {
public:
    /// Appends the piece: the line's width grows by the piece's width, and its height and ascent become
    /// the largest of the pieces' fonts'.
    void addElement(const FormatElement& piece, const TextMetrics& metrics = fontCacheMetrics());

    /// The largest line height of the pieces' fonts.
    int height = 0;
    /// The largest ascent of the pieces' fonts: where the line's common baseline lies.
    int ascent = 0;
    /// The sum of the pieces' widths.
    int width = 0;
};

}  // namespace quorvalen
