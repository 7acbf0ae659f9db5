#pragma once

#include <QBrush>
#include <QRect>

#include <cstdint>

class QPainter;

namespace quorvalen {

/// The desktop's colours the drawn UI borrows, taken from the application palette.
enum class SystemColor {
    Window,      ///< background of edit and list windows
    WindowText,  ///< text in them
    Menu,        ///< menu background
    MenuText,
    MenuHighlight,  ///< background of the selected menu item
    Highlight,      ///< background of selected items
    HighlightText,  ///< text of selected items
    GrayText,       ///< disabled and secondary text, dark enough to read on the window colour
    ButtonFace,
    ButtonText,
    ButtonShadow,
    HotLight,        ///< hyperlinks
    InfoBackground,  ///< tooltips
    InfoText,
};

/// The colour as 0xRRGGBB (red in the high byte). UI thread, after the application object exists.
uint32_t sysColorRgb(SystemColor color);

/// The contrast ratio of two colours 0xRRGGBB as WCAG defines it, from 1 (the same) to 21 (black on
/// white). Any thread.
double contrastRatio(uint32_t first, uint32_t second);

/// Draws the style's menu check mark into the rectangle in the brush's colour; pixels outside the glyph
/// keep what was there. UI thread.
void drawMenuCheckMark(const QRect& rect, QPainter& painter, const QBrush& brush);

}  // namespace quorvalen
