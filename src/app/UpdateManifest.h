#pragma once

#include "base/String.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvalen {

/// What the maker's signed update manifest says of the installer it offers. The signature covers the
/// manifest, and the manifest names the version, the size and the SHA-256 digest of the installer, so an
/// installer is run only as the version it was signed as, and an older signed installer served again is
/// refused as not newer.
///
/// The manifest is UTF-8 text, one "name value" line each (LF or CR LF), the first line the format:
///
///     quorvalen-update 1
///     version 1.4.0
///     size 18874368
///     sha256 <64 hex digits>
///
/// Lines of other names are ignored; each of the three must appear once.
struct UpdateManifest {
    String version;
    std::int64_t size = 0;
    /// Lower-case hex.
    std::string sha256;
};

/// The manifest, or nothing when the text is not one: another first line, a name missing or repeated, a
/// version that is not decimal numbers joined by dots, a size that is not a positive decimal number of at
/// most `maxSize`, a digest that is not 64 hex digits.
std::optional<UpdateManifest> parseUpdateManifest(std::string_view text, std::int64_t maxSize);

/// True when candidate is a later version than running: both are one to four decimal numbers joined by dots
/// ("1.4.0"), compared number by number, a missing number counting as 0. False when either is not such a
/// version.
bool isNewerVersion(const String& candidate, const String& running);

}  // namespace quorvalen
