#pragma once

#include "base/String.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/Rect.h"

#include <QPoint>
#include <QRect>

#include <cstdint>

class QPainter;

namespace quorvalen {

class Image;

/// The drawing context of every custom-drawn part of the interface (button rows, title bars, list rows,
/// toasts, panels, menus): a thin layer over a QPainter that adds an origin for relative coordinates, a clip
/// rectangle, a current colour and font, anchor flags for text and pictures, and skin pictures drawn in nine
/// slices.
///
/// Coordinates given to the drawing operations are relative: the origin is added to each. The clip
/// rectangle is in device coordinates (the painter's, origin not added); the one given when the canvas is
/// made is recorded, not applied: `setClip`, `drawTextInRect` and `FormattedText::paint` clip the painter
/// (and put this rectangle back afterwards). A canvas starts with the origin at (0, 0), black, the default
/// regular font (9 points), no brush and a transparent text background.
///
/// Use: in a paint event, make a QPainter on the widget (or on a back-buffer QImage), make the canvas on
/// the stack over it, draw, and let the canvas go before the painter ends. The canvas saves the painter's
/// state when it is made and restores it when it goes, so pen, font and clip return to what they were.
/// A list moves the origin to a row's top-left corner before asking the row to draw itself.
///
/// Thread: the thread that owns the painter (the UI thread for widgets). Ownership: the painter is
/// borrowed and must outlive the canvas; pictures are borrowed for the call. Errors: none reported; a
/// null picture draws nothing.
class Canvas {
public:
    /// Anchor flags of `drawText` and `drawImage`, combined with |. Across, left wins over right and right
    /// over centre. Down, for text baseline wins over top and top over bottom; for pictures top wins over
    /// bottom and bottom over middle. With no flag for an axis the point is the left or top edge.
    enum Anchor : int {
        AnchorCentre = 0x01,    ///< the point is the horizontal centre
        AnchorMiddle = 0x02,    ///< the point is the vertical centre (pictures only)
        AnchorLeft = 0x04,      ///< the point is the left edge
        AnchorRight = 0x08,     ///< the point is the right edge
        AnchorTop = 0x10,       ///< the point is the top edge
        AnchorBottom = 0x20,    ///< the point is the bottom edge
        AnchorBaseline = 0x40,  ///< the point is on the text's baseline (text only)
    };

    Canvas(QPainter& painter, const QRect& clip);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QPainter& painter() { return painter_; }

    QPoint origin() const { return QPoint(originX_, originY_); }
    /// Sets the point, in device coordinates, that relative coordinates count from.
    void setOrigin(int x, int y);
    QRect clip() const { return clip_; }
    /// Sets the clip rectangle (device coordinates) and clips the painter to it.
    void setClip(const QRect& clip);

    const FontRef& font() const { return font_; }
    /// Keeps a reference to the font and draws and measures text in it from now on. A null font changes
    /// nothing.
    void setFont(const FontRef& font);
    /// The current colour as 0xRRGGBB.
    uint32_t color() const { return color_; }
    /// Sets the colour of text, lines and fills; `rgb` is 0xRRGGBB (the top byte is ignored).
    void setColor(uint32_t rgb);

    /// Fills exactly w x h pixels at (x, y) with the current colour; nothing when w or h is not positive.
    void fillRect(int x, int y, int w, int h);
    /// Draws the text on one line in the current font and colour, placed by the anchor flags at (x, y).
    void drawText(const String& text, int x, int y, int flags);
    /// Draws the text at the rectangle's top-left corner, clipped to the rectangle; the canvas's clip is
    /// then set back (and the painter clipped to it).
    void drawTextInRect(const Rect& rect, const String& text);
    /// Draws the text on one line at the rectangle's top-left corner, clipped to the rectangle; a text wider
    /// than the rectangle is cut and ends in "..." (three full stops). "&" is drawn as it is.
    void drawTextEllipsis(const String& text, const Rect& rect);
    /// Draws the whole picture at its natural size, placed by the anchor flags at (x, y).
    void drawImage(const Image* picture, int x, int y, int flags);
    /// Draws a skin picture over (x, y, w, h) in nine slices (see `drawNineSlice`).
    void drawSkinImage(const Image* picture, int x, int y, int w, int h);

    /// Where `drawText` puts the top-left corner of the text's line box (device coordinates).
    QPoint textTopLeft(const String& text, int x, int y, int flags) const;
    /// Where `drawImage` puts the picture's top-left corner (device coordinates).
    QPoint imageTopLeft(const Image* picture, int x, int y, int flags) const;
    /// The text as `drawTextEllipsis` draws it in a rectangle `width` pixels wide: the text itself when it
    /// fits, else its longest beginning that fits with "..." after it (never a half of a surrogate pair), or
    /// "..." alone when nothing else fits.
    static String ellipsisText(const String& text, const FontRef& font, int width);

private:
    QPainter& painter_;
    FontRef font_;
    uint32_t color_ = 0;
    QRect clip_;
    int originX_ = 0;
    int originY_ = 0;
};

}  // namespace quorvalen
