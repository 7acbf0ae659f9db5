/*
 * Splits the manifest text into lines, collects the three named values as raw text and converts
 * them only once all are present, so a caller gets a fully checked manifest or nothing. The
 * version comparison splits its input with the same helper the parser validates with, so a version
 * the parser accepted can be compared later. Nothing here keeps state between calls.
 */
#include "app/UpdateManifest.h"

#include <vector>

namespace quorvalen {

namespace {

constexpr std::string_view kFormatLine = "quorvalen-update 1";
constexpr std::size_t kMaxVersionParts = 4;
// Nine digits reach at most 999999999, which fits 32 bits, so neither the conversion nor the
// narrowing cast can overflow.
constexpr std::size_t kMaxPartDigits = 9;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The version's numbers; empty when it is not one to four decimal numbers joined by dots.
std::vector<std::uint32_t> versionParts(const std::string& text) {
    std::vector<std::uint32_t> parts;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = at;
        while (end < text.size() && isDigit(text[end])) {
            ++end;
        }
        // No digits at this position covers empty text, "1..2" and a trailing dot: after "1." the
        // scan restarts at the end of the text and finds nothing. A fifth number is refused before
        // it is stored.
        if (end == at || end - at > kMaxPartDigits || parts.size() == kMaxVersionParts) {
            return {};
        }
        parts.push_back(static_cast<std::uint32_t>(std::stoul(text.substr(at, end - at))));
        if (end == text.size()) {
            return parts;
        }
        if (text[end] != '.') {
            return {};
        }
        at = end + 1;
    }
}

// Also rewrites the caller's text to lower case in place, because the installer's digest is later
// compared with it as plain text.
bool isSha256Hex(std::string& text) {
    if (text.size() != 64) {
        return false;
    }
    for (char& c : text) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (!isDigit(c) && !(c >= 'a' && c <= 'f')) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<UpdateManifest> parseUpdateManifest(std::string_view text, std::int64_t maxSize) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        // A last line without a line feed must end the loop here: npos + 1 wraps to 0 and would
        // yield the same text forever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    if (lines.empty() || lines.front() != kFormatLine) {
        return std::nullopt;
    }
    std::optional<std::string> version;
    std::optional<std::string> size;
    std::optional<std::string> sha256;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t space = lines[i].find(' ');
        const std::string_view name = lines[i].substr(0, space);
        const std::string value(space == std::string_view::npos ? std::string_view()
                                                                : lines[i].substr(space + 1));
        std::optional<std::string>* field = name == "version"  ? &version
                                            : name == "size"   ? &size
                                            : name == "sha256" ? &sha256
                                                               : nullptr;
        if (field == nullptr) {
            continue;
        }
        if (field->has_value()) {
            return std::nullopt;  // a name given twice could mean either
        }
        *field = value;
    }
    // Presence is tested before any value is dereferenced. Eighteen digits stay below the 64-bit
    // signed limit of about 9.2e18, so the sum below cannot overflow.
    if (!version || !size || !sha256 || versionParts(*version).empty() || !isSha256Hex(*sha256) ||
        size->empty() || size->size() > 18) {
        return std::nullopt;
    }
    std::int64_t bytes = 0;
    for (const char c : *size) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        bytes = bytes * 10 + (c - '0');
    }
    if (bytes <= 0 || bytes > maxSize) {
        return std::nullopt;
    }
    return UpdateManifest{String::fromUtf8(*version), bytes, *sha256};
}

bool isNewerVersion(const String& candidate, const String& running) {
    const std::vector<std::uint32_t> offered = versionParts(candidate.toUtf8());
    const std::vector<std::uint32_t> current = versionParts(running.toUtf8());
    if (offered.empty() || current.empty()) {
        return false;
    }
    // The first differing number decides: "1.10" is newer than "1.9" since 10 > 9, while "1.4" and
    // "1.4.0" are equal and give false.
    for (std::size_t i = 0; i < kMaxVersionParts; ++i) {
        const std::uint32_t a = i < offered.size() ? offered[i] : 0;
        const std::uint32_t b = i < current.size() ? current[i] : 0;
        if (a != b) {
            return a > b;
        }
    }
    return false;
}

}  // namespace quorvalen
