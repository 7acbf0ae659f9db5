#include "FontCache.h"

#include "platform/QtText.h"

#include <QGuiApplication>

#include <unordered_map>

namespace quorvalen {

namespace {

constexpr int kMaxFaceUnits = 31;

using FontMap = std::unordered_map<String, CachedFont*>;

/// Made on first use and never destroyed: entries may still be referenced by objects that are torn
/// down after the application object (and its font database) is gone.
FontMap* cache = nullptr;
uint64_t made = 0;

/// Points to pixels at 96 per inch, rounded to nearest as the interface's figures were worked out.
int pixelsOf(int points) {
    const long long scaled = static_cast<long long>(points) * 96;
    return static_cast<int>(scaled >= 0 ? (scaled + 36) / 72 : (scaled - 36) / 72);
}

QFont makeFont(int points, int style, const String& face) {
    QFont font = QGuiApplication::font();
    if (!face.isEmpty()) {
        font.setFamilies({toQString(face.substring(0, kMaxFaceUnits))});
    }
    const int pixels = pixelsOf(points);
    if (pixels > 0) {  // a size of 0 keeps the default size, as a zero height does
        font.setPixelSize(pixels);
    }
    font.setWeight((style & FontBold) != 0 ? QFont::Bold : QFont::Normal);
    font.setItalic((style & FontItalic) != 0);
    font.setUnderline((style & FontUnderline) != 0);
    return font;
}

}  // namespace

CachedFont::CachedFont(String cacheKey, const QFont& made)
    : key(std::move(cacheKey)),
      font(made),
      metrics(made),
      height(metrics.height()),
      ascent(metrics.ascent()) {}

CachedFont* getFont(int points, int style, const String& face) {
    if (cache == nullptr) {
        cache = new FontMap();
    }
    String key = face + "@" + String::number(points) + ":" + String::number(style);
    const auto found = cache->find(key);
    if (found != cache->end()) {
        ++found->second->refCount;
        return found->second;
    }
    auto* entry = new CachedFont(key, makeFont(points, style, face));
    ++made;
    cache->emplace(std::move(key), entry);
    return entry;
}

void releaseFont(CachedFont* font) {
    if (font == nullptr || cache == nullptr) {
        return;
    }
    if (--font->refCount > 0) {
        return;
    }
    cache->erase(font->key);
    delete font;
}

int fontCacheSize() {
    return cache == nullptr ? 0 : static_cast<int>(cache->size());
}

uint64_t fontsMade() {
    return made;
}

}  // namespace quorvalen
