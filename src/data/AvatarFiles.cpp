#include "AvatarFiles.h"

#include "base/Base64.h"
#include "base/DataFolders.h"
#include "base/FileSystem.h"
#include "base/HexText.h"
#include "base/ReplacementFile.h"
#include "base/Sha1.h"
#include "platform/Image.h"

#include <atomic>
#include <string>
#include <vector>

namespace quorvalen {

namespace {

constexpr int kSquares[] = {40, 64, 96};

std::atomic<unsigned long> fileWrites{0};

bool isHexDigit(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
}

/// The base64 text as the decoder's characters; a unit beyond ASCII is no base64 character and must not be
/// read as the one its low byte names.
std::string base64Characters(const String& text) {
    std::string characters(static_cast<std::size_t>(text.length()), '?');
    for (int i = 0; i < text.length(); ++i) {
        if (text.charAt(i) < 0x80) {
            characters[static_cast<std::size_t>(i)] = static_cast<char>(text.charAt(i));
        }
    }
    return characters;
}

bool isAcceptedPicture(const std::string& bytes) {
    String format;
    int width = 0;
    int height = 0;
    if (!readImageHeader(bytes, format, width, height)) {
        return false;
    }
    const bool knownFormat =
        format == String(u"png") || format == String(u"jpeg") || format == String(u"gif");
    return knownFormat && static_cast<long long>(width) * height <= kMaxAvatarPhotoPixels;
}

}  // namespace

bool isPhotoHash(const String& hash) {
    if (hash.length() != 40) {
        return false;
    }
    for (char16_t unit : hash.units()) {
        if (!isHexDigit(unit)) {
            return false;
        }
    }
    return true;
}

String getAvatarPath(const String& hash, int kind) {
    // The hash comes from peers and becomes a file name that is also put into HTML: nothing but hex digits.
    if (!isPhotoHash(hash)) {
        return String();
    }
    const String name = hash.toLowerCase();
    if (kind >= kAvatarSmall && kind <= kAvatarLarge) {
        const int side = kSquares[kind];
        const String folder = imageCacheFolder();
        return folder.isEmpty()
                   ? String()
                   : folder + name + String(u".") + side + String(u"x") + side + String(u".scale");
    }
    if (kind == kAvatarOrigin) {
        const String folder = avatarsFolder();
        return folder.isEmpty() ? String() : folder + name + String(u".origin");
    }
    return String();
}

String getDefaultAvatarPath(unsigned colorIndex, int kind) {
    static const char16_t* const kSizes[] = {u"small", u"medium", u"large"};
    static const char16_t* const kColours[] = {u"blue", u"red", u"green", u"yellow"};
    const String folder = imagesFolder();
    if (kind < kAvatarSmall || kind > kAvatarLarge || colorIndex > 3 || folder.isEmpty()) {
        return String();
    }
    return folder + String(u"avatar_") + String(kSizes[kind]) + String(u"_") + String(kColours[colorIndex]) +
           String(u".png");
}

String saveAvatarPhoto(const String& photo) {
    if (photo.isEmpty() || photo.length() > 2 * kMaxAvatarPhotoBytes) {
        return String();
    }
    const std::string characters = base64Characters(photo);
    std::vector<unsigned char> decoded(characters.size() / 4 * 3 + 3);
    const int count = base64Decode(static_cast<int>(characters.size()), characters.data(), decoded.data());
    if (count <= 0 || count > kMaxAvatarPhotoBytes) {
        return String();
    }
    const std::string bytes(reinterpret_cast<const char*>(decoded.data()), static_cast<std::size_t>(count));
    // Refused here, before anything is written or decoded: a few bytes of header can declare a picture
    // whose pixels would not fit in memory.
    if (!isAcceptedPicture(bytes)) {
        return String();
    }

    Sha1Context context;
    unsigned char digest[20];
    if (!sha1Input(context, bytes.data(), bytes.size()) || !sha1Result(context, digest)) {
        return String();
    }
    const String hash = hexString(digest, 20);
    const String origin = getAvatarPath(hash, kAvatarOrigin);
    if (origin.isEmpty()) {
        return String();
    }
    // Counted when done, whether every file was written or not: files may have appeared either way.
    struct CountWrites {
        ~CountWrites() { fileWrites.fetch_add(1); }
    } countWrites;
    if (writeFileReplacing(origin, bytes, 0666) != 0 || fileSize(origin) <= 0) {
        return String();
    }
    // Decoded once for the three squares, scaled while it is decoded: a large photo is never held, or
    // scaled, at its full size more than once.
    std::vector<SquareFile> squares;
    for (int kind = kAvatarSmall; kind <= kAvatarLarge; ++kind) {
        squares.push_back({kSquares[kind], getAvatarPath(hash, kind)});
    }
    return scaleImageFileToSquares(origin, squares) == 0 ? hash : String();
}

unsigned long avatarFileWrites() {
    return fileWrites.load();
}

}  // namespace quorvalen
