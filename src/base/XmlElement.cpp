#include "XmlElement.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Every stanza query runs through the steps below, so they are forced inline into the look-ups.
#define QUORVALEN_HOT inline __attribute__((always_inline))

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

QUORVALEN_HOT bool isNameUnit(char16_t u) {
    return u < 128 && kNames.name[u];
}

// Index of the first unit equal to u in [from, end), or -1; eight units at a time where the processor
// allows.
QUORVALEN_HOT int findUnit(const char16_t* buffer, int from, int end, char16_t u) {
    const char16_t* p = buffer + from;
    const char16_t* const e = buffer + end;
    if (p < e && *p == u) {
        return from;  // the "=" after an attribute name, the ">" after a tag name
    }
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

// Index of the last unit equal to u in [from, end), or -1.
inline int findUnitBackward(const char16_t* buffer, int from, int end, char16_t u) {
    const char16_t* const b = buffer + from;
    const char16_t* p = buffer + end;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi16(static_cast<short>(u));
    for (; p - b >= 8; p -= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 8));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, needle));
        if (mask != 0) {
            return static_cast<int>(p - 8 - buffer) +
                   ((31 - __builtin_clz(static_cast<unsigned>(mask))) >> 1);
        }
    }
#endif
    while (p > b) {
        --p;
        if (*p == u) {
            return static_cast<int>(p - buffer);
        }
    }
    return -1;
}

// Units of the buffer against units, or against bytes widened as `String(const char*)` widens them.
QUORVALEN_HOT char16_t unitOf(char16_t u) {
    return u;
}

QUORVALEN_HOT char16_t unitOf(char c) {
    return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
}

template <typename Char>
QUORVALEN_HOT bool sameUnits(const char16_t* a, const Char* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != unitOf(b[i])) {
            return false;
        }
    }
    return true;
}

// [at, at + length) narrowed to the local name of that name.
QUORVALEN_HOT void localName(const char16_t*& at, int& length) {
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

// A wanted name (wide, or bytes as the callers' literals are) and how it matches: by local name when it
// has no prefix, else in full.
template <typename Char>
struct WantedName {
    const Char* units;
    int length;
    bool prefixed;

    WantedName(const Char* name, int n)
        : units(name), length(n), prefixed(std::find(name, name + n, ':') != name + n) {}

    QUORVALEN_HOT bool matches(const char16_t* candidate, int candidateLength) const {
        if (!prefixed && candidateLength > length) {
            localName(candidate, candidateLength);  // only a longer name can have a matching local name
        }
        return candidateLength == length && sameUnits(candidate, units, length);
    }
};

WantedName<char16_t> wantedName(const String& name) {
    return WantedName<char16_t>(name.units().data(), name.length());
}

WantedName<char> wantedName(const char* name) {
    return WantedName<char>(name != nullptr ? name : "",
                            name != nullptr ? static_cast<int>(std::strlen(name)) : 0);
}

// The scan position inside [start, end) of a buffer. Each step returns -1 and leaves the position at end
// when the range ends before the step succeeds; no step reads outside the range.
struct Scanner {
    const char16_t* b;
    int pos;
    int start;
    int end;

    QUORVALEN_HOT int fail() {
        pos = end;
        return -1;
    }

    QUORVALEN_HOT int readChar() {
        if (pos < start || pos >= end) {
            return fail();
        }
        return b[pos++];
    }

    QUORVALEN_HOT int skipPast(char16_t unit) {
        const int at = pos >= start && pos < end ? findUnit(b, pos, end, unit) : -1;
        if (at < 0) {
            return fail();
        }
        pos = at + 1;
        return pos;
    }

    QUORVALEN_HOT int skipSpaces() {
        if (pos < start) {
            return fail();
        }
        while (pos < end && b[pos] <= 0x20) {
            ++pos;
        }
        return pos < end ? pos : fail();
    }

    int skipInstruction() {
        for (;;) {
            if (skipPast(u'?') < 0) {
                return -1;
            }
            if (pos < end && b[pos] == u'>') {
                return ++pos;
            }
        }
    }

    QUORVALEN_HOT int scanName() {
        if (pos < start) {
            return fail();
        }
        while (pos < end && isNameUnit(b[pos])) {
            ++pos;
        }
        return pos < end ? pos : fail();
    }

    QUORVALEN_HOT int skipToTag() {
        for (;;) {
            if (skipPast(u'<') < 0 || pos >= end) {
                return fail();  // no "<", or it is the last unit
            }
            const char16_t next = b[pos];
            if (next == u'!') {
                // A comment ends at the first ">" after its opening two hyphens.
                ++pos;
                if (skipPast(u'-') < 0 || skipPast(u'-') < 0 || skipPast(u'>') < 0) {
                    return -1;
                }
            } else if (next == u'?') {
                ++pos;
                if (skipInstruction() < 0) {
                    return -1;
                }
            } else {
                return pos;
            }
        }
    }

    // Past the first start tag: true with the position after its ">", false when there is none or it is
    // self-closing.
    QUORVALEN_HOT bool enterContent() {
        pos = start;
        if (skipToTag() < 0) {
            return false;
        }
        const int afterTag = skipPast(u'>');
        return afterTag >= 0 && b[afterTag - 2] != u'/';
    }

    // The start tag at or after from, as both end finders read it. Returns 0 with the full name and the
    // position after the tag's ">" when the element needs a search for its end tag, else the finders'
    // result: -1 (incomplete), -2 (an end tag first) or the end of a tag that is complete by itself.
    QUORVALEN_HOT int readStartTag(int from, int& nameAt, int& nameLength) {
        pos = std::max(from, start);
        const int a = skipToTag();
        if (a < 0) {
            return -1;
        }
        if (b[a] == u'/') {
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
        if (b[afterTag - 2] == u'/') {
            return afterTag;
        }
        if (nameLength == kStreamTagLength && sameUnits(b + a, kStreamTag, kStreamTagLength)) {
            return afterTag;
        }
        return 0;
    }

    int findElementEnd(int from) {
        int nameAt = 0;
        int length = 0;
        return findElementEnd(from, nameAt, length);
    }

    // Only tags of the element's own name are counted, so no stack is needed and the scan is linear. The
    // element's full name is left in [nameAt, nameAt + length) unless the result is -1 or -2.
    int findElementEnd(int from, int& nameAt, int& length) {
        const int result = readStartTag(from, nameAt, length);
        if (result != 0) {
            return result;
        }
        const char16_t* const name = b + nameAt;
        int depth = 0;
        while (pos < end) {
            const int t = skipToTag();
            if (t < 0) {
                return -1;
            }
            const bool endTag = b[t] == u'/';
            const int nameStart = endTag ? t + 1 : t;
            const int nameEnd = nameStart + length;
            // A tag of another name is passed over unread: the search for the next "<" goes on from its
            // start, which finds what reading its name first would find (names hold no "<"), and a name that
            // runs to the end of the view fails either way.
            if (nameEnd >= end || isNameUnit(b[nameEnd]) || !sameUnits(b + nameStart, name, length)) {
                continue;
            }
            pos = nameEnd;
            if (endTag) {
                if (depth == 0) {
                    return nameEnd + 1;
                }
                --depth;
            } else {
                const int afterTag = skipPast(u'>');
                if (afterTag < 0) {
                    return -1;
                }
                if (b[afterTag - 2] != u'/') {
                    ++depth;
                }
            }
        }
        return -1;
    }

    int findElementEndBackward(int from, int lowest) {
        int nameAt = 0;
        int length = 0;
        const int result = readStartTag(from, nameAt, length);
        if (result != 0) {
            return result;
        }
        const char16_t* const name = b + nameAt;
        lowest = std::max(lowest, pos + length + 2);
        for (int j = end; (j = findUnitBackward(b, lowest, j, u'>')) >= 0;) {
            if (b[j - length - 1] == u'/' && b[j - length - 2] == u'<' &&
                sameUnits(b + j - length, name, length)) {
                return j;
            }
        }
        return -1;
    }
};

template <typename Char>
String attributeOf(const char16_t* b, int start, int end, const WantedName<Char>& wanted) {
    Scanner s{b, start, start, end};
    if (s.skipToTag() < 0 || s.scanName() < 0) {
        return String();
    }
    for (;;) {
        const int at = s.skipSpaces();
        if (at < 0 || b[at] == u'/' || b[at] == u'>') {
            return String();
        }
        const int nameEnd = s.scanName();
        if (nameEnd < 0 || s.skipPast(u'=') < 0 || s.skipSpaces() < 0) {
            return String();
        }
        const int delimiter = s.readChar();
        const int valueAt = s.pos;
        const int afterValue = s.skipPast(static_cast<char16_t>(delimiter));
        if (afterValue < 0) {
            return String();
        }
        if (wanted.matches(b + at, nameEnd - at)) {
            return xmlDecodeEntities(b, valueAt, afterValue - 1 - valueAt);
        }
    }
}

template <typename Char>
XmlElement childOf(const char16_t* b, int start, int end, const WantedName<Char>& wanted) {
    Scanner s{b, start, start, end};
    if (!s.enterContent()) {
        return XmlElement();
    }
    while (s.pos < end) {
        const int p = s.pos;
        int nameAt = 0;
        int length = 0;
        const int e = s.findElementEnd(p, nameAt, length);
        if (e < 0) {
            return XmlElement();
        }
        if (wanted.matches(b + nameAt, length)) {
            return XmlElement(b, p, e);
        }
        s.pos = e;
    }
    return XmlElement();
}

}  // namespace

// The primitives run a scanner over the view's own cursor.
template <typename Step>
int XmlElement::step(Step run) {
    Scanner s{buffer_, cursor_, start_, end_};
    const int result = run(s);
    cursor_ = s.pos;
    return result;
}

XmlElement::XmlElement(const char16_t* buffer, int start, int end)
    : buffer_(buffer), cursor_(start), start_(start), end_(end) {
    if (buffer_ == nullptr || start_ < 0 || end_ < start_) {
        *this = XmlElement();
    }
}

int XmlElement::readChar() {
    return step([](Scanner& s) { return s.readChar(); });
}

int XmlElement::skipPast(char16_t unit) {
    return step([unit](Scanner& s) { return s.skipPast(unit); });
}

int XmlElement::skipSpaces() {
    return step([](Scanner& s) { return s.skipSpaces(); });
}

int XmlElement::skipInstruction() {
    return step([](Scanner& s) { return s.skipInstruction(); });
}

int XmlElement::scanName() {
    return step([](Scanner& s) { return s.scanName(); });
}

int XmlElement::skipToTag() {
    return step([](Scanner& s) { return s.skipToTag(); });
}

int XmlElement::findElementEnd(int from) {
    return step([from](Scanner& s) { return s.findElementEnd(from); });
}

int XmlElement::findElementEndBackward(int from, int lowest) {
    return step([from, lowest](Scanner& s) { return s.findElementEndBackward(from, lowest); });
}

String XmlElement::toString() const {
    return isNull() ? String() : String(buffer_ + start_, end_ - start_);
}

String XmlElement::name() const {
    Scanner s{buffer_, start_, start_, end_};
    const int a = s.skipToTag();
    const int e = a < 0 ? -1 : s.scanName();
    if (e < 0) {
        return String();
    }
    const char16_t* at = buffer_ + a;
    int length = e - a;
    localName(at, length);
    return String(at, length);
}

String XmlElement::text() const {
    Scanner s{buffer_, start_, start_, end_};
    if (!s.enterContent()) {
        return String();
    }
    const int first = s.pos;
    const int afterLt = s.skipPast(u'<');
    if (afterLt < 0 || afterLt >= end_ || buffer_[afterLt] != u'/') {
        return String();
    }
    return xmlDecodeEntities(buffer_, first, afterLt - 1 - first);
}

String XmlElement::attribute(const String& name) const {
    return attributeOf(buffer_, start_, end_, wantedName(name));
}

String XmlElement::attribute(const char* name) const {
    return attributeOf(buffer_, start_, end_, wantedName(name));
}

XmlElement XmlElement::child(const String& name) const {
    return childOf(buffer_, start_, end_, wantedName(name));
}

XmlElement XmlElement::child(const char* name) const {
    return childOf(buffer_, start_, end_, wantedName(name));
}

bool XmlElement::nextChild(XmlElement& out) {
    out = XmlElement();
    Scanner s{buffer_, cursor_, start_, end_};
    if (nextChild_ == 0) {
        if (!s.enterContent()) {
            cursor_ = s.pos;
            return false;
        }
    } else {
        s.pos = nextChild_;
    }
    const int p = s.pos;
    const int e = p < end_ ? s.findElementEnd(p) : -1;
    cursor_ = s.pos;
    if (e < 0) {
        return false;
    }
    nextChild_ = e;
    out = XmlElement(buffer_, p, e);
    return true;
}

bool xmlRangeEqualsString(const char16_t* buffer, int a, int n, const String& s) {
    return n == s.length() &&
           (n == 0 || std::memcmp(buffer + a, s.units().data(), static_cast<size_t>(n) * 2) == 0);
}

bool xmlRangesEqual(const char16_t* buffer, int a, int b, int n) {
    return n <= 0 || std::memcmp(buffer + a, buffer + b, static_cast<size_t>(n) * 2) == 0;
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
