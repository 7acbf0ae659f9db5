/*
 * Turns the base64 text of a form's picture into a decoded image or a sentence saying why there is
 * none. The checks run from cheap to costly: text length, decoded bytes, image header, pixel
 * limits, and only then the full decode. The pictures of one form draw on one pixel budget that
 * the caller hands from call to call, so earlier pictures can crowd out later ones.
 */
#include "app/CaptchaPicture.h"

#include "base/Base64.h"
#include "platform/Image.h"

#include <string_view>
#include <vector>

namespace quorvalen {

namespace {

/// Every reason starts the same way: the user is asked about a picture that is not there.
String notShown(const String& why) {
    return u"The picture this form asks about is not shown: " + why;
}

String pixels(long long width, long long height) {
    return String::number(width) + u" \u00d7 " + String::number(height) + u" pixels";
}

/// What a picture may have, for the reasons that name it.
String mostShown() {
    return u" than this program shows (at most " + String::number(CaptchaPicture::kMaxSide) +
           u" pixels on a side, and " +
           pixels(CaptchaPicture::kMaxSquareSide, CaptchaPicture::kMaxSquareSide) + u"' worth in one form).";
}

// Rounds up, so one byte over the cap reads as 257 KB: (262145 + 1023) / 1024.
String refusedBytes(long long bytes) {
    return notShown(u"at " + String::number((bytes + 1023) / 1024) + u" KB it is larger than the " +
                    String::number(CaptchaPicture::kMaxBytes / 1024) + u" KB this program takes.");
}

String unreadable() {
    return notShown(u"it is not a picture this program can read.");
}

}  // namespace

CaptchaPicture::CaptchaPicture() = default;
CaptchaPicture::CaptchaPicture(CaptchaPicture&&) noexcept = default;
CaptchaPicture& CaptchaPicture::operator=(CaptchaPicture&&) noexcept = default;
CaptchaPicture::~CaptchaPicture() = default;

String CaptchaPicture::missingReason() {
    return notShown(u"the server did not send it.");
}

CaptchaPicture CaptchaPicture::read(const String& base64, int& pixelsLeft) {
    CaptchaPicture out;
    // Four characters carry three bytes: a text this long cannot hold a picture within the cap.
    const long long most = static_cast<long long>(base64.length()) / 4 * 3;
    // The estimate counts padding as bytes: a picture of exactly 262144 bytes takes 349528
    // characters, which gives 262146. The slack lets it through to the exact check after decoding.
    if (most > kMaxBytes + 3) {
        out.refusal = refusedBytes(most);
        return out;
    }
    const std::string chars = base64.bytes();
    std::vector<unsigned char> bytes(static_cast<std::size_t>(most) + 3);
    const int n = base64Decode(base64.length(), chars.data(), bytes.data());
    if (n > kMaxBytes) {
        out.refusal = refusedBytes(n);
        return out;
    }
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<std::size_t>(n > 0 ? n : 0));
    String format;
    int width = 0;
    int height = 0;
    if (n <= 0 || !readImageHeader(data, format, width, height)) {
        out.refusal = unreadable();
        return out;
    }
    const long long area = static_cast<long long>(width) * height;
    if (width > kMaxSide || height > kMaxSide || area > kMaxPixels) {
        out.refusal = notShown(u"at " + pixels(width, height) + u" it is larger" + mostShown());
        return out;
    }
    if (area > pixelsLeft) {
        out.refusal = notShown(u"together with the form's other pictures it is larger" + mostShown());
        return out;
    }
    // The budget is charged before the decode, so a picture whose header reads but whose body
    // fails still uses its share. The refusals above leave it untouched.
    pixelsLeft -= static_cast<int>(area);
    out.image = Image::fromMemory(data);
    if (out.image == nullptr) {
        out.refusal = unreadable();
    }
    return out;
}

}  // namespace quorvalen
