#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Stanzas, roster files and most chat text are long runs of ASCII between a few other characters. These
// copy such a run between the forms the UTF-8 code converts, sixteen units at a time with SSE2 (which every
// x86-64 has) and eight at a time elsewhere. They are inline because the converters call them once per run,
// and mixed text has short runs.
//
// Each copies the ASCII run at the front of src (at most n units) to out and returns its length. out must
// have room for n units: past the run they may write units that the caller then overwrites. The UTF-16
// forms also set mixedEnd to where the caller had better look for the next run: behind the last non-ASCII
// unit among the sixteen (or eight) the run ended in, else just behind the unit that ended it, or n.

namespace quorvalen {

namespace ascii_run_detail {

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// True when the four UTF-16 units at src are all below U+0080.
inline bool fourAscii(const char16_t* src) {
    uint64_t word;
    std::memcpy(&word, src, 8);
    return (word & 0xFF80FF80FF80FF80ull) == 0;
}

inline int firstSetBit(unsigned mask) {
    return __builtin_ctz(mask);
}

inline int lastSetBit(unsigned mask) {
    return 31 - __builtin_clz(mask);
}

#if defined(__SSE2__)
// Bit pairs set for the units of block below U+0080.
inline unsigned asciiUnits(__m128i block) {
    const __m128i outside = _mm_and_si128(block, _mm_set1_epi16(static_cast<short>(0xFF80)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(outside, _mm_setzero_si128())));
}
#endif

// The scalar end of a run: from i on, at most n.
template <typename Unit, typename Out>
size_t finishRun(const Unit* src, size_t i, size_t n, Out* out, size_t& mixedEnd) {
    while (i < n && src[i] < 0x80) {
        out[i] = static_cast<Out>(src[i]);
        ++i;
    }
    mixedEnd = i < n ? i + 1 : n;
    return i;
}

}  // namespace ascii_run_detail

/// Bytes to UTF-16 units.
inline size_t widenAsciiRun(const unsigned char* src, size_t n, char16_t* out) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 32) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(first, second)) != 0) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(first, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(first, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), _mm_unpacklo_epi8(second, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 24), _mm_unpackhi_epi8(second, zero));
        i += 32;
    }
    while (n - i >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(block, zero));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block));
        if (high != 0) {
            return i + static_cast<size_t>(ascii_run_detail::firstSetBit(high));
        }
        i += 16;
    }
#else
    while (n - i >= 8) {
        uint64_t word;
        std::memcpy(&word, src + i, 8);
        if ((word & ascii_run_detail::kHighBits) != 0) {
            break;
        }
        for (int k = 0; k < 8; ++k) {
            out[i + k] = src[i + k];
        }
        i += 8;
    }
#endif
    while (i < n && src[i] < 0x80) {
        out[i] = src[i];
        ++i;
    }
    return i;
}

/// UTF-16 units below U+0080 copied as they are (for byte strings, whose units carry one byte each, these
/// are the ASCII bytes).
inline size_t copyAsciiRun(const char16_t* src, size_t n, char16_t* out, size_t& mixedEnd) {
    size_t i = 0;
#if defined(__SSE2__)
    while (n - i >= 32) {
        __m128i blocks[4];
        for (int k = 0; k < 4; ++k) {
            blocks[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8 * k));
        }
        const __m128i any =
            _mm_or_si128(_mm_or_si128(blocks[0], blocks[1]), _mm_or_si128(blocks[2], blocks[3]));
        if (ascii_run_detail::asciiUnits(any) != 0xFFFF) {
            break;
        }
        for (int k = 0; k < 4; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8 * k), blocks[k]);
        }
        i += 32;
    }
    while (n - i >= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), block);
        const unsigned ascii = ascii_run_detail::asciiUnits(block);
        if (ascii != 0xFFFF) {
            mixedEnd = i + static_cast<size_t>(ascii_run_detail::lastSetBit(~ascii & 0xFFFF) / 2) + 1;
            return i + static_cast<size_t>(ascii_run_detail::firstSetBit(~ascii) / 2);
        }
        i += 8;
    }
#else
    while (n - i >= 4 && ascii_run_detail::fourAscii(src + i)) {
        std::memcpy(out + i, src + i, 8);
        i += 4;
    }
#endif
    return ascii_run_detail::finishRun(src, i, n, out, mixedEnd);
}

}  // namespace quorvalen
