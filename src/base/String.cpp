/*
 * Implements a text value on top of std::u16string, taking in both UTF-16 units and raw bytes.
 * Bytes enter through one helper that sign-extends them, and leave by keeping the low byte of each
 * unit, so the round trip loses nothing. Searches and cuts work on int indexes, and out-of-range
 * values are clamped or answered with an empty or "not found" result instead of reaching the
 * standard string. Lowering goes unit by unit through a fixed locale.
 */
#include "String.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>

namespace quorvalen {

namespace {

// The cast to signed char fixes the result whether plain char is signed or not: byte 0xC3 becomes
// -61 and then 0xFFC3, while 0x41 stays 0x0041.
char16_t signExtend(char byte) {
    return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(byte)));
}

void appendBytes(std::u16string& text, const char* bytes, size_t n) {
    text.reserve(text.size() + n);
    for (size_t i = 0; i < n; ++i) {
        text.push_back(signExtend(bytes[i]));
    }
}

size_t unitLength(const char16_t* units) {
    size_t n = 0;
    while (units[n] != 0) {
        ++n;
    }
    return n;
}

// Case mapping must not follow the user's locale (a Turkish or "C" locale would lower differently), so it
// uses the C.UTF-8 locale that glibc always has built in.
locale_t caseLocale() {
    // Created on the first call, once even with several threads, and kept for the life of the
    // process.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

char16_t lowerUnit(char16_t unit) {
    // ASCII is handled without the locale, so these letters are lowered even when the locale could
    // not be created.
    if (unit < 0x80) {
        return (unit >= u'A' && unit <= u'Z') ? static_cast<char16_t>(unit + 32) : unit;
    }
    // Half of a surrogate pair is not a character of its own, so it has no lower case here.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        return unit;
    }
    locale_t locale = caseLocale();
    if (locale == static_cast<locale_t>(0)) {
        return unit;
    }
    wint_t lowered = towlower_l(static_cast<wint_t>(unit), locale);
    return lowered <= 0xFFFF ? static_cast<char16_t>(lowered) : unit;
}

}  // namespace

String::String(const char* bytes) {
    if (bytes != nullptr) {
        appendBytes(text_, bytes, std::strlen(bytes));
    }
}

String::String(const char* bytes, int n) {
    if (bytes != nullptr && n > 0) {
        appendBytes(text_, bytes, static_cast<size_t>(n));
    }
}

String::String(char byte) : text_(1, signExtend(byte)) {}

String::String(const char16_t* units) {
    if (units != nullptr) {
        text_.assign(units, unitLength(units));
    }
}

String::String(const char16_t* units, int n) {
    if (units != nullptr && n > 0) {
        text_.assign(units, static_cast<size_t>(n));
    }
}

String::String(const char16_t* units, int from, int count) {
    if (units == nullptr || from < 0) {
        return;
    }
    // Measures the whole string first, so that from is checked before the pointer moves. For
    // "hello" with from 3 and count 10, remaining is 2 and two units are taken; from 5 is still
    // valid and takes none.
    size_t total = unitLength(units);
    if (static_cast<size_t>(from) > total) {
        return;
    }
    size_t remaining = total - static_cast<size_t>(from);
    size_t take = count < 0 ? remaining : std::min(remaining, static_cast<size_t>(count));
    text_.assign(units + from, take);
}

String& String::operator=(const String& other) {
    if (this != &other) {
        text_ = other.text_;
    }
    return *this;
}

String& String::operator=(String&& other) noexcept {
    text_ = std::move(other.text_);
    return *this;
}

String& String::operator=(const char* bytes) {
    // Clearing text_ leaves shadow_ alone, so assigning a String its own c_str() result still
    // reads intact bytes.
    text_.clear();
    if (bytes != nullptr) {
        appendBytes(text_, bytes, std::strlen(bytes));
    }
    return *this;
}

char16_t String::charAt(int index) const {
    if (index < 0 || index >= length()) {
        return 0xFFFF;
    }
    return text_[static_cast<size_t>(index)];
}

int String::indexOf(const String& needle, int from) const {
    from = std::clamp(from, 0, length());
    size_t found = text_.find(needle.text_, static_cast<size_t>(from));
    return found == std::u16string::npos ? -1 : static_cast<int>(found);
}

int String::lastIndexOf(char16_t unit, int start) const {
    if (text_.empty() || start < 0) {
        return -1;
    }
    // The empty case has returned above, so size() - 1 cannot wrap.
    size_t from = std::min(static_cast<size_t>(start), text_.size() - 1);
    size_t found = text_.rfind(unit, from);
    return found == std::u16string::npos ? -1 : static_cast<int>(found);
}

bool String::startsWith(const String& prefix) const {
    return text_.starts_with(prefix.text_);
}

bool String::endsWith(const String& suffix) const {
    return text_.ends_with(suffix.text_);
}

String String::substring(int begin, int end) const {
    // Only the end is cut to the length; a negative begin is not moved to 0 but gives an empty
    // result.
    int stop = std::min(end, length());
    if (begin < 0 || stop <= begin) {
        return String();
    }
    return String(text_.substr(static_cast<size_t>(begin), static_cast<size_t>(stop - begin)));
}

String String::substring(int begin) const {
    if (begin < 0 || begin >= length()) {
        return String();
    }
    return String(text_.substr(static_cast<size_t>(begin)));
}

String String::trim() const {
    // Finding a last non-space unit proves that a first one exists, so the second search needs no
    // check.
    size_t last = text_.find_last_not_of(u' ');
    if (last == std::u16string::npos) {
        return String();
    }
    size_t first = text_.find_first_not_of(u' ');
    return String(text_.substr(first, last - first + 1));
}

String String::toLowerCase() const {
    std::u16string lowered = text_;
    for (char16_t& unit : lowered) {
        if (unit == 0) {
            break;
        }
        unit = lowerUnit(unit);
    }
    return String(std::move(lowered));
}

bool String::isPhoneNumber() const {
    return std::all_of(text_.begin(), text_.end(),
                       [](char16_t u) { return (u >= u'0' && u <= u'9') || u == u'+'; });
}

bool String::isIpv4Address() const {
    int parts = 0;
    size_t i = 0;
    const size_t n = text_.size();
    while (parts < 4) {
        size_t first = i;
        int value = 0;
        // Takes at most four digits: enough to see that a number is too long, and few enough that
        // value stays at 9999 or less and cannot overflow.
        while (i < n && i - first < 4 && text_[i] >= u'0' && text_[i] <= u'9') {
            value = value * 10 + (text_[i] - u'0');
            ++i;
        }
        const size_t digits = i - first;
        // "0" passes, but "01" is refused for its leading zero, "256" for its value and "1..2" for
        // a part without digits.
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text_[first] == u'0')) {
            return false;
        }
        ++parts;
        if (parts < 4) {
            if (i >= n || text_[i] != u'.') {
                return false;
            }
            ++i;
        }
    }
    return i == n;
}

const char* String::c_str() const {
    // The returned pointer refers to shadow_, which each call overwrites.
    shadow_ = bytes();
    return shadow_.c_str();
}

std::string String::bytes() const {
    std::string out(text_.size(), '\0');
    for (size_t i = 0; i < text_.size(); ++i) {
        out[i] = static_cast<char>(text_[i] & 0xFF);
    }
    return out;
}

String String::fromBytes(std::string_view bytes) {
    String s;
    appendBytes(s.text_, bytes.data(), bytes.size());
    return s;
}

String String::number(long long value) {
    std::string digits = std::to_string(value);
    return fromBytes(digits);
}

String& String::operator+=(char16_t unit) {
    text_.push_back(unit);
    return *this;
}

String& String::operator+=(const char* bytes) {
    if (bytes != nullptr) {
        appendBytes(text_, bytes, std::strlen(bytes));
    }
    return *this;
}

String& String::operator+=(const String& other) {
    text_ += other.text_;
    return *this;
}

String& String::replace(int from, int to, const String& replacement) {
    from = std::clamp(from, 0, length());
    // Uses the from already clamped, so a to before it makes an empty range and the call becomes
    // an insertion at from.
    to = std::clamp(to, from, length());
    text_.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), replacement.text_);
    return *this;
}

String& String::newlinesToSpaces() {
    std::replace(text_.begin(), text_.end(), u'\n', u' ');
    return *this;
}

String operator+(const String& a, const String& b) {
    String result(a);
    result += b;
    return result;
}

String operator+(const String& a, const char* bytes) {
    String result(a);
    result += bytes;
    return result;
}

String operator+(const char* bytes, const String& b) {
    // A null pointer gives an empty String here, so the sum is then just b.
    String result(bytes);
    result += b;
    return result;
}

String operator+(const String& a, int value) {
    return a + String::number(value);
}

String operator+(const String& a, char16_t unit) {
    String result(a);
    result += unit;
    return result;
}

}  // namespace quorvalen
