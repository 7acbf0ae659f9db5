#pragma once

#include "base/String.h"
#include "ui/toolkit/FontCache.h"

#include <QFont>

namespace quorvalen {

/// A counted reference to one font of the font cache. Copies raise the entry's count, destruction lowers
/// it, and the entry goes when the last reference does; objects that draw text keep one as a member
/// (buttons, menu items, text runs, canvases). A null reference (default-constructed) stands for "no
/// font": its widths and metrics are 0, and a canvas given it keeps drawing in the font it had.
///
/// Typical use: `FontRef bold = FontRef::get(9, FontBold);` then `bold.width(text)` for layout and
/// `canvas.setFont(bold)` to draw.
///
/// Thread: UI thread only, like the cache.
class FontRef {
public:
    FontRef() = default;
    /// Adopts the count `getFont` raised for the caller.
    explicit FontRef(CachedFont* adopted) : entry_(adopted) {}
    /// The font of that size in points, style bits (`FontStyle`) and face; an empty face means the
    /// application's default family.
    static FontRef get(int points, int style = FontRegular, const String& face = String());

    FontRef(const FontRef& other);
    FontRef(FontRef&& other) noexcept;
    FontRef& operator=(const FontRef& other);
    FontRef& operator=(FontRef&& other) noexcept;
    ~FontRef();

    bool isNull() const { return entry_ == nullptr; }
    CachedFont* entry() const { return entry_; }
    /// The font to hand to a painter; the application's font for a null reference.
    QFont font() const { return entry_ == nullptr ? QFont() : entry_->font; }
    /// Line height and ascent in pixels (the text metrics' tmHeight and tmAscent); 0 for null.
    int height() const { return entry_ == nullptr ? 0 : entry_->height; }
    int ascent() const { return entry_ == nullptr ? 0 : entry_->ascent; }
    /// Width in pixels of the text set in this font; 0 for null.
    int width(const String& text) const;
    /// Width of `length` units of the text from `start`, measured without copying them. The range must lie
    /// within the text.
    int width(const String& text, int start, int length) const;

    friend bool operator==(const FontRef& a, const FontRef& b) { return a.entry_ == b.entry_; }
    friend bool operator!=(const FontRef& a, const FontRef& b) { return a.entry_ != b.entry_; }

private:
    CachedFont* entry_ = nullptr;
};

/// Width in pixels of the text in that font; 0 for a null font.
int textWidth(const String& text, const FontRef& font);

/// The default regular font of canvases, buttons and menu items: 9 points, the default family.
FontRef defaultFont();
/// The bold one: 9 points, bold, the default family.
FontRef defaultBoldFont();

}  // namespace quorvalen
