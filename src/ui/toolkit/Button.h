#pragma once

#include "base/String.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/Rect.h"

#include <QSize>

#include <array>
#include <cstdint>

namespace quorvalen {

class Canvas;
class Image;

/// One command of a button row: its look (skin backgrounds, icons, text, font, colours, padding) and its
/// place and state in the row. A plain copyable record: a `ButtonsPanel` keeps its own copies, lays them out
/// and tracks their state; list rows keep and paint them directly.
///
/// Thread: UI thread (the font reference and the image table are). Ownership: pictures are borrowed (the
/// image table's or the caller's, they must outlive the button); the font is a counted reference, shared
/// by copies.
class Button {
public:
    /// What a button is in its row.
    enum Kind : int {
        Normal = 0,  ///< a clickable button with skin background and hover
        Fixed = 1,   ///< an item of a fixed width: no background, no hover, not clickable
        Spring = 2,  ///< takes a share of the row's free width; draws only its text and icon, if any
    };
    /// State of a `Normal` button.
    enum State : int { StateNormal = 0, StateHover = 1, StatePressed = 2 };

    /// A normal button: state normal, empty rect, no pressed icon, the default bold font, the colours,
    /// padding and gap below, the skin backgrounds of the image table (pictures 5007, 5008 and 5009),
    /// enabled.
    explicit Button(int commandId = 0, const String& text = String(), const Image* icon = nullptr,
                    const Image* hoverIcon = nullptr);

    /// Width and height the button asks for in a row: height = max(icon height, the font's line height when
    /// there is text) + padding top and bottom. A fixed item is `width` wide, a spring 0. A normal button is
    /// padding + icon + gap (only with both icon and text) + text wide; with a background it is at least
    /// as large as the normal background, and a `width` above 0 cuts the width to it.
    QSize measure() const;

    /// Paints the button into its `rect`, which is relative to the canvas's origin: the state's background,
    /// the state's icon and the text in the state's colour, cut with "..." when it does not fit. The canvas's
    /// origin and clip are set back afterwards.
    void paint(Canvas& canvas) const;

    /// The icon drawn in the current state.
    const Image* currentIcon() const;

    /// 0: not clickable (no hand cursor), but still reported when clicked.
    int commandId = 0;
    int kind = Normal;
    /// Placed by the row's layout, in the row's coordinates.
    Rect rect;
    int state = StateNormal;
    const Image* icon = nullptr;
    /// Also drawn when pressed while there is no pressed icon.
    const Image* hoverIcon = nullptr;
    const Image* pressedIcon = nullptr;
    String text;
    FontRef font;
    /// Text colours as 0xRRGGBB, indexed by state.
    std::array<uint32_t, 3> colors{0x14316B, 0x0000D0, 0x000000};
    Rect padding{10, 0, 12, 0};
    /// Pixels between icon and text.
    int iconGap = 4;
    /// For a fixed item its width; for a normal button the most it may take when above 0.
    int width = 0;
    /// Dropped first when the row is too narrow.
    bool optional = false;
    /// No skin background, and none of the background's size limits.
    bool noBackground = false;
    /// The icon at the right end, the text left of it.
    bool iconRight = false;
    /// Skin backgrounds indexed by state.
    std::array<const Image*, 3> backgrounds{};
    /// A disabled button is drawn as usual but never gets hover or pressed state, so it cannot be clicked.
    bool enabled = true;
};

}  // namespace quorvalen
