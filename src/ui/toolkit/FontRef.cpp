/*
 * Keeps the cache's reference counts balanced as references are copied, moved and destroyed, and
 * measures text with the cached metrics.
 */
#include "FontRef.h"

#include <QString>

#include <utility>

namespace quorvalen {

FontRef FontRef::get(int points, int style, const String& face) {
    return FontRef(getFont(points, style, face));
}

FontRef::FontRef(const FontRef& other) : entry_(other.entry_) {
    if (entry_ != nullptr) {
        ++entry_->refCount;
    }
}

FontRef::FontRef(FontRef&& other) noexcept : entry_(std::exchange(other.entry_, nullptr)) {}

FontRef& FontRef::operator=(const FontRef& other) {
    // With the same entry on both sides, self-assignment included, the count stays as it is.
    // Otherwise the copy raises the new entry's count, and after the swap its destructor releases
    // the old one.
    if (other.entry_ != entry_) {
        FontRef copy(other);
        std::swap(entry_, copy.entry_);
    }
    return *this;
}

FontRef& FontRef::operator=(FontRef&& other) noexcept {
    if (this != &other) {
        // The other reference is emptied first, then the old entry released: if both shared one
        // entry with count 2, it ends at 1.
        releaseFont(std::exchange(entry_, std::exchange(other.entry_, nullptr)));
    }
    return *this;
}

FontRef::~FontRef() {
    releaseFont(entry_);
}

int FontRef::width(const String& text) const {
    return width(text, 0, text.length());
}

int FontRef::width(const String& text, int start, int length) const {
    if (entry_ == nullptr || length <= 0) {
        return 0;
    }
    // Wraps the text's own units, so this string must not outlive the text.
    const QString units = QString::fromRawData(reinterpret_cast<const QChar*>(text.units().data() + start),
                                               static_cast<qsizetype>(length));
    return entry_->metrics.horizontalAdvance(units);
}

int textWidth(const String& text, const FontRef& font) {
    return font.width(text);
}

FontRef defaultFont() {
    return FontRef::get(9, FontRegular);
}

FontRef defaultBoldFont() {
    return FontRef::get(9, FontBold);
}

}  // namespace quorvalen
