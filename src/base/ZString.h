#pragma once

#include <cstdarg>

/// Byte buffer of the call engine and the network layer, kept NUL-terminated by its text operations so
/// its data can go to C string functions. Base of the STUN and RTP packet classes, which read and write
/// `data` and `length` directly.
///
/// Invariants: every buffer is zero-filled when allocated; every operation leaves a NUL at index length
/// and capacity >= length + 1 (packet builders that write `data` themselves keep length < capacity).
/// Copies are deep. A ZString belongs to one thread at a time.
class ZString {
public:
    ZString();
    explicit ZString(int capacity);
    ZString(const char* text);  // NOLINT(google-explicit-constructor)
    ZString(const char* bytes, int n);
    ZString(const ZString& other);
    ZString& operator=(const ZString& other);
    /// Leaves this ZString unchanged when other is null.
    ZString& operator=(const ZString* other);
    virtual ~ZString();

    /// The last min(n, other.length) bytes of other.
    static ZString Last(const ZString& other, int n);
    /// The first 16 bytes of other (fewer when other is shorter, so a short user name is never read past).
    static ZString First16(const ZString& other);

    void Assign(const ZString& other);
    /// Grows the buffer (zero-filled) keeping content and length; never shrinks below length + 1.
    void Reserve(int newCapacity);
    /// Appends other's bytes and keeps a NUL behind them.
    void Append(const ZString& other);
    void Append(const char* bytes, int n);
    void AssignText(const char* text);
    /// printf-style formatting from the start of the buffer, growing it as needed; returns the length.
    int Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int FormatV(const char* format, va_list args);
    /// True when both are present and the buffer read as a C string equals text, ignoring ASCII case.
    bool EqualsNoCase(const char* text) const;

    const char* c_str() const { return data != nullptr ? data : ""; }

    char* data = nullptr;
    int capacity = 0;
    int length = 0;

private:
    void allocate(int newCapacity);
};

/// Tells whether two C strings are equal ignoring ASCII case: 0 when equal; -2 when either is null; -1
/// when b is shorter than a, 1 when it is longer; -1 at the first differing character of equal lengths.
/// An equality test, not an ordering.
int CompareNoCase(const char* a, const char* b);
