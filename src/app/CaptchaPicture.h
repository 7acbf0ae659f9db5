#pragma once

#include "base/String.h"

#include <memory>

namespace quorvalen {

class Image;

/// A CAPTCHA picture of a server's form, read from its base64 text, or the reason it is not shown, in words
/// for the user who is asked to type what the picture shows.
struct CaptchaPicture {
    /// The largest picture taken, in decoded bytes; a larger one is refused before it is decoded.
    static constexpr int kMaxBytes = 256 * 1024;
    /// The most pixels a picture has on either side, and the most the pictures of one form have together
    /// (a square's worth). Decoding costs about 60 ms a million pixels on the UI thread, and a dialog 420
    /// pixels wide shows a picture's first 210 columns anyway.
    static constexpr int kMaxSide = 1024;
    static constexpr int kMaxSquareSide = 512;
    static constexpr int kMaxPixels = kMaxSquareSide * kMaxSquareSide;

    /// Reads the picture of base64 text (each unit's low byte) when its pixels fit in pixelsLeft, what the
    /// form's earlier pictures left of `kMaxPixels`, and lowers pixelsLeft by them. Of a picture that does
    /// not fit only the header is read.
    static CaptchaPicture read(const String& base64, int& pixelsLeft);
    /// The reason for a picture the form refers to but does not carry.
    static String missingReason();

    CaptchaPicture();
    CaptchaPicture(CaptchaPicture&&) noexcept;
    CaptchaPicture& operator=(CaptchaPicture&&) noexcept;
    ~CaptchaPicture();

    /// Null when the picture is refused.
    std::unique_ptr<Image> image;
    /// Why the picture is not shown; empty when it is.
    String refusal;
};

}  // namespace quorvalen
