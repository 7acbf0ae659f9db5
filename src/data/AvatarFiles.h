#pragma once

#include "base/String.h"

namespace quorvalen {

// The files of the avatar store. A photo is named by its photo hash (the SHA-1 of its bytes as 40
// lower-case hex digits) and kept as received in the avatars folder ("<hash>.origin") and scaled down to fit
// three squares in the image cache folder ("<hash>.40x40.scale", ".64x64.scale", ".96x96.scale"). The
// built-in pictures ("avatar_<size>_<colour>.png", written by start-up) are in the images folder.
//
// These functions touch no shared state: the photo is saved on the XMPP thread while the UI thread reads
// the same folders, which is why every file is written through a temporary file and renamed.

/// Picture kinds: the three squares and the photo as received.
constexpr int kAvatarSmall = 0;   // 40 x 40
constexpr int kAvatarMedium = 1;  // 64 x 64
constexpr int kAvatarLarge = 2;   // 96 x 96
constexpr int kAvatarOrigin = 3;

/// Photos larger than this, or declaring more pixels than this, are refused.
constexpr int kMaxAvatarPhotoBytes = 4 * 1024 * 1024;
constexpr long long kMaxAvatarPhotoPixels = 4096LL * 4096;

/// True for a photo hash as peers publish it: exactly 40 hex digits (either case).
bool isPhotoHash(const String& hash);

/// The file of that kind for the photo hash; "" for a hash that is not 40 hex digits (it is lower-cased
/// otherwise), for another kind, or before the data folder is known.
String getAvatarPath(const String& hash, int kind);

/// The built-in picture of the colour (0 blue, 1 red, 2 green, 3 yellow) and kind (small, medium, large);
/// "" for another colour or kind, or before the data folder is known.
String getDefaultAvatarPath(unsigned colorIndex, int kind);

/// Decodes a vCard photo (base64 text), names it by its hash, writes the photo as received and its three
/// scaled copies, and returns the hash when all four files were written; "" otherwise (files already
/// written stay). Photos that are empty, over kMaxAvatarPhotoBytes, not PNG, JPEG or GIF, or over
/// kMaxAvatarPhotoPixels are refused before any file is written. Any thread; called on the XMPP thread.
String saveAvatarPhoto(const String& photo);

/// How many times `saveAvatarPhoto` has written files into the store's folders so far (any thread): a
/// reader that remembers files as missing forgets that when the count moves.
unsigned long avatarFileWrites();

}  // namespace quorvalen
