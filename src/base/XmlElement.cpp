#include "XmlElement.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvalen {

namespace {

constexpr char16_t kStreamTag[] = u"stream:stream";
constexpr int kStreamTagLength = 13;

constexpr bool isNameUnitSlow(char16_t u) {
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'.' || u == u':' || u == u'_';
}

struct NameTable {
    bool name[128];
    constexpr NameTable() : name() {
        for (int i = 0; i < 128; ++i) {
            name[i] = isNameUnitSlow(static_cast<char16_t>(i));
        }
    }
};

constexpr NameTable kNames;

inline bool isNameUnit(char16_t u) {
    return u < 128 && kNames.name[u];
}

// Index of the first unit equal to u in [from, end), or -1. This search carries every scan of a stanza, so it
// compares eight units at a time where the processor allows.
inline int findUnit(const char16_t* buffer, int from, int end, char16_t u) {
    const char16_t* p = buffer + from;
    const char16_t* const e = buffer + end;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi16(static_cast<short>(u));
    for (; e - p >= 8; p += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, needle));
        if (mask != 0) {
            return static_cast<int>(p - buffer) + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
        }
    }
#endif
    for (; p < e; ++p) {
        if (*p == u) {
            return static_cast<int>(p - buffer);
        }
    }
    return -1;
}

inline bool sameUnits(const char16_t* a, const char16_t* b, int n) {
    return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(char16_t)) == 0;
}

bool hasColon(const char16_t* name, int length) {
    return std::find(name, name + length, u':') != name + length;
}

// [*at, *at + *length) narrowed to the local name of that name.
void localName(const char16_t*& at, int& length) {
    const char16_t* colon = std::find(at, at + length, u':');
    if (colon == at + length) {
        return;
    }
    if (colon - at == 5 && sameUnits(at, u"xmlns", 5)) {
        length = 5;
        return;
    }
    length -= static_cast<int>(colon - at) + 1;
    at = colon + 1;
}

bool nameMatches(const char16_t* candidate, int candidateLength, const char16_t* wanted, int wantedLength) {
    if (!hasColon(wanted, wantedLength)) {
        localName(candidate, candidateLength);
    }
    return candidateLength == wantedLength && sameUnits(candidate, wanted, wantedLength);
}

// Names passed as byte strings are widened as `String(const char*)` widens them, on the stack for the short
// literal names of the callers to spare an allocation per look-up.
template <typename Lookup>
auto withWideName(const char* name, Lookup lookup) {
    const size_t n = name != nullptr ? std::strlen(name) : 0;
    char16_t small[64];
    if (n <= sizeof small / sizeof small[0]) {
        for (size_t i = 0; i < n; ++i) {
            small[i] = static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(name[i])));
        }
        return lookup(small, static_cast<int>(n));
    }
    String wide(name);
    return lookup(wide.units().data(), wide.length());
}

}  // namespace

XmlElement::XmlElement(const char16_t* buffer, int start, int end)
    : buffer_(buffer), cursor_(start), start_(start), end_(end) {
    if (buffer_ == nullptr || start_ < 0 || end_ < start_) {
        *this = XmlElement();
    }
}

int XmlElement::readChar() {
    if (cursor_ < start_ || cursor_ >= end_) {
        cursor_ = end_;
        return -1;
    }
    return buffer_[cursor_++];
}

int XmlElement::skipPast(char16_t unit) {
    int at = cursor_ >= start_ && cursor_ < end_ ? findUnit(buffer_, cursor_, end_, unit) : -1;
    if (at < 0) {
        cursor_ = end_;
        return -1;
    }
    cursor_ = at + 1;
    return cursor_;
}

int XmlElement::skipSpaces() {
    if (cursor_ < start_) {
        cursor_ = end_;
    }
    while (cursor_ < end_ && buffer_[cursor_] <= 0x20) {
        ++cursor_;
    }
    if (cursor_ >= end_) {
        cursor_ = end_;
        return -1;
    }
    return cursor_;
}

int XmlElement::skipInstruction() {
    for (;;) {
        if (skipPast(u'?') < 0) {
            return -1;
        }
        if (cursor_ < end_ && buffer_[cursor_] == u'>') {
            return ++cursor_;
        }
    }
}

int XmlElement::scanName() {
    if (cursor_ < start_) {
        cursor_ = end_;
    }
    while (cursor_ < end_ && isNameUnit(buffer_[cursor_])) {
        ++cursor_;
    }
    if (cursor_ >= end_) {
        cursor_ = end_;
        return -1;
    }
    return cursor_;
}

int XmlElement::skipToTag() {
    for (;;) {
        if (skipPast(u'<') < 0) {
            return -1;
        }
        if (cursor_ >= end_) {
            return -1;  // "<" is the last unit of the view
        }
        const char16_t next = buffer_[cursor_];
        if (next == u'!') {
            // A comment ends at the first ">" after its opening two hyphens.
            ++cursor_;
            if (skipPast(u'-') < 0 || skipPast(u'-') < 0 || skipPast(u'>') < 0) {
                return -1;
            }
        } else if (next == u'?') {
            ++cursor_;
            if (skipInstruction() < 0) {
                return -1;
            }
        } else {
            return cursor_;
        }
    }
}

bool XmlElement::enterContent() {
    cursor_ = start_;
    if (skipToTag() < 0) {
        return false;
    }
    int afterTag = skipPast(u'>');
    return afterTag >= 0 && buffer_[afterTag - 2] != u'/';
}

String XmlElement::toString() const {
    return isNull() ? String() : String(buffer_ + start_, end_ - start_);
}

String XmlElement::name() const {
    XmlElement scan = *this;
    scan.cursor_ = start_;
    int a = scan.skipToTag();
    if (a < 0) {
        return String();
    }
    int e = scan.scanName();
    if (e < 0) {
        return String();
    }
    const char16_t* at = buffer_ + a;
    int length = e - a;
    localName(at, length);
    return String(at, length);
}

String XmlElement::text() const {
    XmlElement scan = *this;
    if (!scan.enterContent()) {
        return String();
    }
    const int first = scan.cursor_;
    int afterLt = scan.skipPast(u'<');
    if (afterLt < 0 || afterLt >= end_ || buffer_[afterLt] != u'/') {
        return String();
    }
    return xmlDecodeEntities(buffer_, first, afterLt - 1 - first);
}

String XmlElement::attribute(const String& name) const {
    return attribute(name.units().data(), name.length());
}

String XmlElement::attribute(const char* name) const {
    return withWideName(name, [this](const char16_t* wide, int n) { return attribute(wide, n); });
}

String XmlElement::attribute(const char16_t* name, int length) const {
    XmlElement scan = *this;
    scan.cursor_ = start_;
    if (scan.skipToTag() < 0 || scan.scanName() < 0) {
        return String();
    }
    for (;;) {
        int at = scan.skipSpaces();
        if (at < 0 || buffer_[at] == u'/' || buffer_[at] == u'>') {
            return String();
        }
        int nameEnd = scan.scanName();
        if (nameEnd < 0 || scan.skipPast(u'=') < 0 || scan.skipSpaces() < 0) {
            return String();
        }
        const int delimiter = scan.readChar();
        const int valueAt = scan.cursor_;
        int afterValue = scan.skipPast(static_cast<char16_t>(delimiter));
        if (afterValue < 0) {
            return String();
        }
        if (nameMatches(buffer_ + at, nameEnd - at, name, length)) {
            return xmlDecodeEntities(buffer_, valueAt, afterValue - 1 - valueAt);
        }
    }
}

XmlElement XmlElement::child(const String& name) const {
    return child(name.units().data(), name.length());
}

XmlElement XmlElement::child(const char* name) const {
    return withWideName(name, [this](const char16_t* wide, int n) { return child(wide, n); });
}

XmlElement XmlElement::child(const char16_t* name, int length) const {
    XmlElement scan = *this;
    if (!scan.enterContent()) {
        return XmlElement();
    }
    while (scan.cursor_ < end_) {
        const int p = scan.cursor_;
        const int e = scan.findElementEnd(p);
        if (e < 0) {
            return XmlElement();
        }
        scan.cursor_ = p;
        const int a = scan.skipToTag();
        const int nameEnd = scan.scanName();
        if (a >= 0 && nameEnd >= 0 && nameMatches(buffer_ + a, nameEnd - a, name, length)) {
            return XmlElement(buffer_, p, e);
        }
        scan.cursor_ = e;
    }
    return XmlElement();
}

bool XmlElement::nextChild(XmlElement& out) {
    out = XmlElement();
    if (nextChild_ == 0) {
        if (!enterContent()) {
            return false;
        }
    } else {
        cursor_ = nextChild_;
    }
    const int p = cursor_;
    if (p >= end_) {
        return false;
    }
    const int e = findElementEnd(p);
    if (e < 0) {
        return false;
    }
    nextChild_ = e;
    out = XmlElement(buffer_, p, e);
    return true;
}

int XmlElement::readStartTag(int from, int& nameAt, int& nameLength) {
    cursor_ = std::max(from, start_);
    const int a = skipToTag();
    if (a < 0) {
        return -1;
    }
    if (buffer_[a] == u'/') {
        return -2;
    }
    const int nameEnd = scanName();
    if (nameEnd < 0) {
        return -1;
    }
    const int afterTag = skipPast(u'>');
    if (afterTag < 0) {
        return -1;
    }
    nameAt = a;
    nameLength = nameEnd - a;
    if (buffer_[afterTag - 2] == u'/') {
        return afterTag;
    }
    if (nameLength == kStreamTagLength && sameUnits(buffer_ + a, kStreamTag, kStreamTagLength)) {
        return afterTag;
    }
    return 0;
}

int XmlElement::findElementEnd(int from) {
    int nameAt = 0;
    int length = 0;
    int result = readStartTag(from, nameAt, length);
    if (result != 0) {
        return result;
    }
    const char16_t* const name = buffer_ + nameAt;
    int depth = 0;
    // Only tags of the element's own name are counted, so no stack is needed and the scan is linear.
    while (cursor_ < end_) {
        const int t = skipToTag();
        if (t < 0) {
            return -1;
        }
        if (buffer_[t] == u'/') {
            ++cursor_;
            const int nameEnd = scanName();
            if (nameEnd < 0) {
                return -1;
            }
            if (nameEnd - (t + 1) == length && sameUnits(buffer_ + t + 1, name, length)) {
                if (depth == 0) {
                    return nameEnd + 1;
                }
                --depth;
            }
        } else {
            const int nameEnd = scanName();
            if (nameEnd < 0) {
                return -1;
            }
            if (nameEnd - t == length && sameUnits(buffer_ + t, name, length)) {
                ++depth;
                const int afterTag = skipPast(u'>');
                if (afterTag < 0) {
                    return -1;
                }
                if (buffer_[afterTag - 2] == u'/') {
                    --depth;
                }
            }
        }
    }
    return -1;
}

int XmlElement::findElementEndBackward(int from, int lowest) {
    int nameAt = 0;
    int length = 0;
    int result = readStartTag(from, nameAt, length);
    if (result != 0) {
        return result;
    }
    const char16_t* const name = buffer_ + nameAt;
    lowest = std::max(lowest, cursor_ + length + 2);
    for (int j = end_ - 1; j >= lowest; --j) {
        if (buffer_[j] == u'>' && buffer_[j - length - 1] == u'/' && buffer_[j - length - 2] == u'<' &&
            sameUnits(buffer_ + j - length, name, length)) {
            return j;
        }
    }
    return -1;
}

bool xmlRangeEqualsString(const char16_t* buffer, int a, int n, const String& s) {
    return n == s.length() && (n == 0 || sameUnits(buffer + a, s.units().data(), n));
}

bool xmlRangesEqual(const char16_t* buffer, int a, int b, int n) {
    return n <= 0 || sameUnits(buffer + a, buffer + b, n);
}

String xmlDecodeEntities(const char16_t* buffer, int a, int n) {
    if (buffer == nullptr || n <= 0) {
        return String();
    }
    const int end = a + n;
    int amp = findUnit(buffer, a, end, u'&');
    if (amp < 0) {
        return String(buffer + a, n);
    }
    struct Entity {
        const char16_t* text;
        int length;
        char16_t unit;
    };
    static const Entity entities[] = {
        {u"&gt;", 4, u'>'},    {u"&lt;", 4, u'<'},  {u"&quot;", 6, u'"'},
        {u"&apos;", 6, u'\''}, {u"&amp;", 5, u'&'},
    };
    std::u16string out;
    out.reserve(static_cast<size_t>(n));
    int i = a;
    while (amp >= 0) {
        out.append(buffer + i, buffer + amp);
        i = amp + 1;
        char16_t unit = u'&';
        for (const Entity& entity : entities) {
            if (amp + entity.length <= end && sameUnits(buffer + amp, entity.text, entity.length)) {
                unit = entity.unit;
                i = amp + entity.length;
                break;
            }
        }
        out += unit;
        amp = findUnit(buffer, i, end, u'&');
    }
    out.append(buffer + i, buffer + end);
    return String(std::move(out));
}

String xmlLocalName(const String& name) {
    const char16_t* at = name.units().data();
    int length = name.length();
    localName(at, length);
    return String(at, length);
}

}  // namespace quorvalen
