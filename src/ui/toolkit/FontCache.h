#pragma once

#include "base/String.h"

#include <QFont>
#include <QFontMetrics>

#include <cstdint>

namespace quorvalen {

/// Style bits of a font, combined with |.
enum FontStyle : int {
    FontRegular = 0x00,
    FontBold = 0x01,
    FontItalic = 0x02,
    FontUnderline = 0x04,
};

/// One font of the process-wide font cache: the font and its metrics, made once per distinct
/// (face, points, style) and shared by every `FontRef` that holds it. Widths come from `metrics`, so text
/// can be measured outside a paint (layout of rows and buttons).
///
/// Pixel figures everywhere in the interface assume 96 dots per inch, so the size is set in pixels:
/// points x 96 / 72, rounded (9 points give 12 pixels), whatever the screen says.
struct CachedFont {
    CachedFont(String cacheKey, const QFont& made);

    /// The face name as asked, "@", the points in decimal, ":", the style bits in decimal.
    const String key;
    const QFont font;
    const QFontMetrics metrics;
    /// The metrics' line height and ascent, read once: what a line of this font needs.
    const int height;
    const int ascent;
    /// Live references; the entry is destroyed when it falls to 0.
    int refCount = 1;
};

/// The cached font of that size in points, style bits and face, its count raised by one; the caller owns
/// that count and gives it back with `releaseFont` (a `FontRef` does both). A hit only looks the key up;
/// a miss makes the entry with count 1. An empty face means the application's default family; a face is
/// cut to its first 31 UTF-16 units (the key keeps the face as asked). Never null.
///
/// Thread: the UI thread only, after the application object exists; nothing is locked. The cache is made
/// on the first call and never destroyed, so fonts outlive every window that uses them.
CachedFont* getFont(int points, int style, const String& face);

/// Gives back one count; at 0 the entry leaves the cache and is destroyed, and the next request for its
/// key makes a new one. Nothing for null or before the cache exists. UI thread only.
void releaseFont(CachedFont* font);

/// Number of entries in the cache. UI thread only.
int fontCacheSize();

/// How many fonts the cache has made since the program started (one per miss): a hit makes none.
uint64_t fontsMade();

}  // namespace quorvalen
