#include "Yuv420Image.h"

#include <QImage>

#include <algorithm>
#include <immintrin.h>

namespace {

// Columns converted per strip. The chroma terms of a strip's row are spread to one entry per pixel once
// for the two luma rows that share them, so the per-pixel work is plain arithmetic.
constexpr int kStrip = 512;

// The formulas in 16-bit lanes, exactly: with a = Y - 16, each channel's (C + k + 128) >> 8 is split as
//   R: a + E + ((42 a + 128 + 153 E) >> 8),
//   G: a - E + ((42 a + 128 + 48 E - 100 D) >> 8),
//   B: a + 2 D + ((42 a + 128 + 4 D) >> 8),
// (298 = 256 + 42, 409 = 256 + 153, -208 = -256 + 48, 516 = 512 + 4), and no term leaves -32768 ... 32767.
struct ChromaTerms {
    int16_t redBase[kStrip];
    int16_t redRest[kStrip];
    int16_t greenBase[kStrip];
    int16_t greenRest[kStrip];
    int16_t blueBase[kStrip];
    int16_t blueRest[kStrip];
};

void setTerms(ChromaTerms* t, int i, int u, int v) {
    const int d = u - 128;
    const int e = v - 128;
    t->redBase[i] = static_cast<int16_t>(e);
    t->redRest[i] = static_cast<int16_t>(153 * e);
    t->greenBase[i] = static_cast<int16_t>(-e);
    t->greenRest[i] = static_cast<int16_t>(48 * e - 100 * d);
    t->blueBase[i] = static_cast<int16_t>(2 * d);
    t->blueRest[i] = static_cast<int16_t>(4 * d);
}

uint32_t channel(int a, int lumaRest, int16_t base, int16_t rest) {
    return static_cast<uint32_t>(std::clamp(a + base + (static_cast<int16_t>(lumaRest + rest) >> 8), 0, 255));
}

uint32_t pixel(uint8_t y, const ChromaTerms& t, int i) {
    const int a = y - 16;
    const int lumaRest = 42 * a + 128;
    return 0xFF000000u | (channel(a, lumaRest, t.redBase[i], t.redRest[i]) << 16) |
           (channel(a, lumaRest, t.greenBase[i], t.greenRest[i]) << 8) |
           channel(a, lumaRest, t.blueBase[i], t.blueRest[i]);
}

// The terms of count pixels whose first one lies in column `column` of the picture.
void spreadTerms(const uint8_t* u, const uint8_t* v, int column, int count, ChromaTerms* terms) {
    for (int i = 0; i < count; ++i) {
        const int chromaX = (column + i) / 2;
        setTerms(terms, i, u[chromaX], v[chromaX]);
    }
}

void convertRow(const uint8_t* luma, const ChromaTerms& terms, uint32_t* out, int count) {
    for (int i = 0; i < count; ++i) {
        out[i] = pixel(luma[i], terms, i);
    }
}

// The same two steps sixteen pixels at a time in 256-bit registers; the rest as above.
__attribute__((target("avx2"))) void storeSpread(int16_t* to, __m256i samples) {
    // Each 16-bit sample twice: zero-extend to 32 bits and copy it into the upper half.
    const __m256i low = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(samples));
    const __m256i high = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(samples, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_or_si256(low, _mm256_slli_epi32(low, 16)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 16),
                        _mm256_or_si256(high, _mm256_slli_epi32(high, 16)));
}

__attribute__((target("avx2"))) void spreadTermsAvx2(const uint8_t* u, const uint8_t* v, int column,
                                                     int count, ChromaTerms* terms) {
    if (column % 2 != 0) {
        spreadTerms(u, v, column, count, terms);
        return;
    }
    u += column / 2;
    v += column / 2;
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i offset = _mm256_set1_epi16(128);
        const __m256i d = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i / 2))), offset);
        const __m256i e = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i / 2))), offset);
        storeSpread(terms->redBase + i, e);
        storeSpread(terms->redRest + i, _mm256_mullo_epi16(e, _mm256_set1_epi16(153)));
        storeSpread(terms->greenBase + i, _mm256_sub_epi16(_mm256_setzero_si256(), e));
        storeSpread(terms->greenRest + i, _mm256_sub_epi16(_mm256_mullo_epi16(e, _mm256_set1_epi16(48)),
                                                           _mm256_mullo_epi16(d, _mm256_set1_epi16(100))));
        storeSpread(terms->blueBase + i, _mm256_add_epi16(d, d));
        storeSpread(terms->blueRest + i, _mm256_slli_epi16(d, 2));
    }
    for (; i < count; ++i) {
        setTerms(terms, i, u[i / 2], v[i / 2]);
    }
}

__attribute__((target("avx2"))) __m256i channelAvx2(__m256i a, __m256i lumaRest, const int16_t* base,
                                                    const int16_t* rest) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rest));
    return _mm256_add_epi16(_mm256_add_epi16(a, b), _mm256_srai_epi16(_mm256_add_epi16(lumaRest, r), 8));
}

__attribute__((target("avx2"))) void convertRowAvx2(const uint8_t* luma, const ChromaTerms& t, uint32_t* out,
                                                    int count) {
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i a = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + i))),
            _mm256_set1_epi16(16));
        const __m256i lumaRest =
            _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_set1_epi16(42)), _mm256_set1_epi16(128));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i top = _mm256_set1_epi16(255);
        const __m256i red = _mm256_min_epi16(
            _mm256_max_epi16(channelAvx2(a, lumaRest, t.redBase + i, t.redRest + i), zero), top);
        const __m256i green = _mm256_min_epi16(
            _mm256_max_epi16(channelAvx2(a, lumaRest, t.greenBase + i, t.greenRest + i), zero), top);
        const __m256i blue = _mm256_min_epi16(
            _mm256_max_epi16(channelAvx2(a, lumaRest, t.blueBase + i, t.blueRest + i), zero), top);
        // Clipped channels, joined in 16-bit lanes (green and blue; alpha and red), then interleaved into
        // 0xAARRGGBB pixels. Interleaving works per 128-bit half: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i greenBlue = _mm256_or_si256(_mm256_slli_epi16(green, 8), blue);
        const __m256i alphaRed = _mm256_or_si256(red, _mm256_set1_epi16(static_cast<int16_t>(0xFF00)));
        const __m256i first = _mm256_unpacklo_epi16(greenBlue, alphaRed);
        const __m256i second = _mm256_unpackhi_epi16(greenBlue, alphaRed);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8),
                            _mm256_permute2x128_si256(first, second, 0x31));
    }
    for (; i < count; ++i) {
        out[i] = pixel(luma[i], t, i);
    }
}

}  // namespace

bool ConvertYuv420(const Yuv420Planes& planes, int left, int top, int width, int height, QImage* image) {
    if (planes.luma == nullptr || planes.blueDifference == nullptr || planes.redDifference == nullptr ||
        width <= 0 || height <= 0 || image == nullptr) {
        return false;
    }
    if (image->width() != width || image->height() != height || image->format() != QImage::Format_RGB32) {
        *image = QImage(width, height, QImage::Format_RGB32);
        if (image->isNull()) {
            return false;
        }
    }
    // bits() detaches an image someone else still holds, so reuse never writes into a picture handed out.
    uchar* const bits = image->bits();
    const qsizetype bytesPerLine = image->bytesPerLine();
    static const bool avx2 = __builtin_cpu_supports("avx2");
    ChromaTerms terms;
    for (int first = 0; first < width; first += kStrip) {
        const int count = std::min(kStrip, width - first);
        int termsRow = -1;
        for (int y = 0; y < height; ++y) {
            const int planeY = y + top;
            if (planeY / 2 != termsRow) {
                termsRow = planeY / 2;
                const uint8_t* u = planes.blueDifference + termsRow * planes.chromaStride;
                const uint8_t* v = planes.redDifference + termsRow * planes.chromaStride;
                if (avx2) {
                    spreadTermsAvx2(u, v, left + first, count, &terms);
                } else {
                    spreadTerms(u, v, left + first, count, &terms);
                }
            }
            const uint8_t* luma = planes.luma + planeY * planes.lumaStride + left + first;
            auto* out = reinterpret_cast<uint32_t*>(bits + y * bytesPerLine) + first;
            if (avx2) {
                convertRowAvx2(luma, terms, out, count);
            } else {
                convertRow(luma, terms, out, count);
            }
        }
    }
    return true;
}
