#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quorvalen {

/// The application's text type: a value holding UTF-16 code units.
///
/// Two conventions share this type and must not be mixed by a caller:
/// - text: each unit is a UTF-16 code unit (what the user sees, what the XML scanner yields);
/// - byte string: each unit carries one byte, sign-extended (0x80 becomes 0xFF80). Constructors that take
///   `char` data build byte strings; `c_str` and `bytes` give the low byte of every unit back. UTF-8 bytes
///   become text only through `decodeUtf8`.
///
/// Thread: a String is not shared while it changes. `c_str` writes the narrow shadow, so even a reading
/// thread must not call it on a String another thread uses.
class String {
public:
    String() = default;
    String(const String& other) : text_(other.text_) {}
    String(String&& other) noexcept : text_(std::move(other.text_)) {}
    /// Byte string of a NUL-terminated buffer (null gives an empty String).
    String(const char* bytes);  // NOLINT(google-explicit-constructor): literals convert, as they always have
    /// Byte string of the first n bytes; embedded NUL bytes become U+0000 units.
    String(const char* bytes, int n);
    /// One unit: the byte sign-extended.
    explicit String(char byte);
    /// Units of a NUL-terminated UTF-16 string (null gives an empty String).
    String(const char16_t* units);  // NOLINT(google-explicit-constructor)
    /// The first n units of a UTF-16 buffer.
    String(const char16_t* units, int n);
    /// Units [from, from + count) of a NUL-terminated UTF-16 string; count is cut to what remains, and a
    /// negative count means up to the end. A from past the end gives an empty String.
    String(const char16_t* units, int from, int count);
    explicit String(std::u16string units) : text_(std::move(units)) {}

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* bytes);

    int length() const { return static_cast<int>(text_.size()); }
    bool isEmpty() const { return text_.empty(); }
    /// The unit at index; 0xFFFF for an index outside the text.
    char16_t charAt(int index) const;
    /// Index of the first occurrence of the needle at or after from; -1 when absent; from for an empty
    /// needle (from is clamped to [0, length]).
    int indexOf(const String& needle, int from = 0) const;
    /// Index of the last occurrence of the unit at or before start; a start at or past the end searches from
    /// the last unit; -1 when absent.
    int lastIndexOf(char16_t unit, int start) const;
    int lastIndexOf(char16_t unit) const { return lastIndexOf(unit, length()); }
    bool startsWith(const String& prefix) const;
    bool endsWith(const String& suffix) const;
    /// Units [begin, min(end, length)); empty when begin < 0 or the range is empty.
    String substring(int begin, int end) const;
    /// Units [begin, length); empty when begin < 0 or begin >= length.
    String substring(int begin) const;
    /// Copy without leading and trailing U+0020 (tabs, CR, LF and U+00A0 stay).
    String trim() const;
    /// Copy lowered unit by unit with Unicode simple case mapping, independent of the process locale.
    /// Units after an embedded U+0000 keep their case.
    String toLowerCase() const;

    /// True when every unit is a digit 0-9 or "+" (so also for an empty String).
    bool isPhoneNumber() const;
    /// True for a dotted-quad IPv4 address: four "."-separated numbers 0-255, each written in plain decimal
    /// (no sign, no leading zero, no space).
    bool isIpv4Address() const;

    /// NUL-terminated low bytes of every unit (embedded zero bytes included); valid until the next call
    /// or until the String changes.
    const char* c_str() const;
    /// The low byte of every unit.
    std::string bytes() const;
    const std::u16string& units() const { return text_; }

    /// Byte string of the text's UTF-8 form (RFC 3629; a surrogate pair becomes one 4-byte sequence, a
    /// lone surrogate U+FFFD, and U+0000 is kept).
    String encodeUtf8() const;
    /// Text decoded from this byte string's UTF-8 (RFC 3629): every ill-formed part becomes U+FFFD. A pair
    /// of 3-byte surrogate forms (CESU-8, written by older versions) decodes to the pair.
    String decodeUtf8() const;
    /// Convenience for the edges of the program: UTF-8 of the text, and text from UTF-8 bytes.
    std::string toUtf8() const;
    static String fromUtf8(std::string_view utf8);
    /// Byte string of raw bytes (one unit per byte, sign-extended).
    static String fromBytes(std::string_view bytes);
    /// Decimal text of a number.
    static String number(long long value);

    String& operator+=(char16_t unit);
    String& operator+=(const char* bytes);
    String& operator+=(const String& other);
    /// Replaces units [from, to) by the replacement; indexes are clamped to [0, length] and from <= to.
    String& replace(int from, int to, const String& replacement);
    /// Turns every U+000A into U+0020.
    String& newlinesToSpaces();

    friend bool operator==(const String& a, const String& b) { return a.text_ == b.text_; }
    friend bool operator!=(const String& a, const String& b) { return a.text_ != b.text_; }
    /// Unit by unit as unsigned 16-bit numbers, the shorter first when one is a prefix of the other.
    friend bool operator<(const String& a, const String& b) { return a.text_ < b.text_; }

private:
    std::u16string text_;
    mutable std::string shadow_;
};

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* bytes);
String operator+(const char* bytes, const String& b);
/// Concatenation with the decimal text of the int.
String operator+(const String& a, int value);
/// Copy with one unit appended.
String operator+(const String& a, char16_t unit);
// A plain char would promote to int and append its decimal value: say u'x' or "x".
String operator+(const String& a, char unit) = delete;

}  // namespace quorvalen

template <>
struct std::hash<quorvalen::String> {
    std::size_t operator()(const quorvalen::String& s) const noexcept {
        return std::hash<std::u16string>()(s.units());
    }
};
