/*
 * Passes each text measurement straight on to the FontRef it is given, through one stateless
 * object that is built on the first call and shared by every later caller.
 */
#include "TextMetrics.h"

#include "ui/toolkit/FontRef.h"

namespace quorvalen {

namespace {

class FontCacheMetrics final : public TextMetrics {
public:
    int width(const FontRef& font, const String& text, int start, int length) const override {
        return font.width(text, start, length);
    }
    int height(const FontRef& font) const override { return font.height(); }
    int ascent(const FontRef& font) const override { return font.ascent(); }
};

}  // namespace

const TextMetrics& fontCacheMetrics() {
    static const FontCacheMetrics metrics;
    return metrics;
}

}  // namespace quorvalen
