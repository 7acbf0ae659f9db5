#pragma once

#include "base/String.h"

namespace quorvalen {

class FontRef;

/// What text layout needs to know of fonts: the width of a piece of text and the height and ascent of a
/// line. `FormattedText` measures through it, so its line breaking can be checked with a fake of fixed
/// advances as well as drawn with real fonts.
///
/// Thread: whatever the implementation allows; the font cache's metrics are UI thread only.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    /// Width in pixels of `length` units of the text from `start` (the range lies within the text).
    virtual int width(const FontRef& font, const String& text, int start, int length) const = 0;
    /// Height of a line set in the font.
    virtual int height(const FontRef& font) const = 0;
    /// Distance from the top of a line to its baseline.
    virtual int ascent(const FontRef& font) const = 0;
};

/// The real metrics: each font's own, from its font-cache entry. UI thread only.
const TextMetrics& fontCacheMetrics();

}  // namespace quorvalen
