/*
 * Holds byte text in one calloc'ed buffer that the object owns, with its used length and its
 * capacity tracked beside it. Constructors and operator= obtain a fresh buffer through allocate,
 * while Assign, Append, AssignText and FormatV write in place and call Reserve when the text plus
 * its NUL does not fit. Reserve moves the buffer, so a pointer taken from data is stale after a
 * call that grows it. CompareNoCase stands apart and works on plain C strings.
 */
#include "ZString.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// At least one byte is requested, so even a capacity of 0 gives a buffer with room for a NUL.
char* zeroedBuffer(int capacity) {
    return static_cast<char*>(std::calloc(static_cast<size_t>(std::max(capacity, 1)), 1));
}

// Only a to z change, so 'a' (97) becomes 65; bytes from 0x80 up compare as they are, whatever the
// locale.
int upperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

}  // namespace

ZString::ZString() : ZString(128) {}

ZString::ZString(int initialCapacity) {
    allocate(std::max(initialCapacity, 1));
}

ZString::ZString(const char* text) : ZString(text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0) {}

ZString::ZString(const char* bytes, int n) {
    // A null pointer or a negative count gives an empty string with capacity 1. The NUL needs no
    // write of its own, as the zero-filled buffer has one spare byte.
    n = bytes != nullptr ? std::max(n, 0) : 0;
    allocate(n + 1);
    if (n > 0) {
        std::memcpy(data, bytes, static_cast<size_t>(n));
    }
    length = n;
}

ZString::ZString(const ZString& other) {
    allocate(other.length + 1);
    Assign(other);
}

ZString& ZString::operator=(const ZString& other) {
    if (this == &other) {
        return *this;
    }
    // The buffer is replaced only when too small; otherwise it is wiped whole, so no byte of a
    // longer old text stays behind the new one. Assign alone does not wipe.
    if (capacity < other.length + 1) {
        std::free(data);
        allocate(other.length + 1);
    } else {
        std::memset(data, 0, static_cast<size_t>(capacity));
    }
    Assign(other);
    return *this;
}

ZString& ZString::operator=(const ZString* other) {
    if (other != nullptr) {
        *this = *other;
    }
    return *this;
}

ZString::~ZString() {
    std::free(data);
}

ZString ZString::Last(const ZString& other, int n) {
    // With length 5, n = 3 copies the bytes at 2 to 4; n = 9 copies all five and a negative n
    // none.
    int m = std::clamp(n, 0, other.length);
    return ZString(other.data + (other.length - m), m);
}

ZString ZString::First16(const ZString& other) {
    return ZString(other.data, std::min(16, other.length));
}

void ZString::allocate(int newCapacity) {
    data = zeroedBuffer(newCapacity);
    capacity = newCapacity;
    length = 0;
}

void ZString::Assign(const ZString& other) {
    if (this == &other) {
        return;
    }
    if (capacity < other.length + 1) {
        Reserve(other.length + 1);
    }
    if (other.length > 0) {
        std::memmove(data, other.data, static_cast<size_t>(other.length));
    }
    length = other.length;
    data[length] = '\0';
}

void ZString::Reserve(int newCapacity) {
    // A request below the current capacity does make the buffer smaller: capacity 128, length 3
    // and a request for 10 leave 10, and a request for 2 leaves 4.
    newCapacity = std::max(newCapacity, length + 1);
    char* grown = zeroedBuffer(newCapacity);
    if (data != nullptr && length > 0) {
        std::memcpy(grown, data, static_cast<size_t>(length));
    }
    std::free(data);
    data = grown;
    capacity = newCapacity;
}

void ZString::Append(const ZString& other) {
    // Growing frees the old buffer, which here would be the source too, so the bytes are copied
    // out first. For the same reason the pointer overload must not be given a pointer into this
    // buffer.
    if (this == &other) {
        ZString copy(other);
        Append(copy.data, copy.length);
        return;
    }
    Append(other.data, other.length);
}

void ZString::Append(const char* bytes, int n) {
    if (bytes == nullptr || n <= 0) {
        return;
    }
    if (capacity < length + n + 1) {
        Reserve(length + n + 1);
    }
    std::memcpy(data + length, bytes, static_cast<size_t>(n));
    length += n;
    data[length] = '\0';
}

void ZString::AssignText(const char* text) {
    int n = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    if (capacity < n + 1) {
        Reserve(n + 1);
    }
    // memmove permits text to be a tail of this very buffer; such a text already fits, so Reserve
    // has not freed it.
    if (n > 0) {
        std::memmove(data, text, static_cast<size_t>(n));
    }
    length = n;
    data[length] = '\0';
}

int ZString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatV(format, args);
    va_end(args);
    return n;
}

int ZString::FormatV(const char* format, va_list args) {
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy. Arguments must not
    // point into data, which is overwritten while they are read.
    va_copy(again, args);
    int needed = std::vsnprintf(data, static_cast<size_t>(capacity), format, args);
    if (needed < 0) {
        va_end(again);
        length = 0;
        data[0] = '\0';
        return 0;
    }
    // The result excludes the NUL: with capacity 32, 31 characters fit and 32 need a second pass.
    if (needed >= capacity) {
        // Zero length keeps Reserve from copying the cut-off text, which is formatted again
        // anyway.
        length = 0;
        Reserve(needed + 1);
        std::vsnprintf(data, static_cast<size_t>(capacity), format, again);
    }
    va_end(again);
    length = needed;
    return length;
}

bool ZString::EqualsNoCase(const char* text) const {
    return data != nullptr && text != nullptr && CompareNoCase(data, text) == 0;
}

int CompareNoCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return -2;
    }
    size_t lengthA = std::strlen(a);
    size_t lengthB = std::strlen(b);
    // Lengths decide first, so the loop below can index both strings with one bound.
    if (lengthB < lengthA) {
        return -1;
    }
    if (lengthB > lengthA) {
        return 1;
    }
    for (size_t i = 0; i < lengthA; ++i) {
        if (upperAscii(static_cast<unsigned char>(a[i])) != upperAscii(static_cast<unsigned char>(b[i]))) {
            return -1;
        }
    }
    return 0;
}
