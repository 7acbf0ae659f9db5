#pragma once

#include "ui/toolkit/FontRef.h"

#include <cstdint>
#include <utility>

namespace quorvalen {

/// One run of a `FormattedText` (a stretch of its text in one font and colour), or one piece of a run
/// placed on a line. Indices count UTF-16 units of the block's text.
struct FormatElement {
    FormatElement() = default;
    FormatElement(int startIndex, int unitCount, FontRef runFont, uint32_t rgb, int pixels)
        : start(startIndex), length(unitCount), font(std::move(runFont)), colour(rgb), width(pixels) {}

    int start = 0;
    int length = 0;
    FontRef font;
    /// 0xRRGGBB.
    uint32_t colour = 0;
    /// Width in pixels of a placed piece; 0 in the run list.
    int width = 0;
};

}  // namespace quorvalen
