/*
 * Keeps a line's width, height and ascent up to date as each piece is appended to it.
 */
#include "FormatLine.h"

#include <algorithm>

namespace quorvalen {

void FormatLine::addElement(const FormatElement& piece, const TextMetrics& metrics) {
    width += piece.width;
    height = std::max(height, metrics.height(piece.font));
    ascent = std::max(ascent, metrics.ascent(piece.font));
    push_back(piece);
}

}  // namespace quorvalen
