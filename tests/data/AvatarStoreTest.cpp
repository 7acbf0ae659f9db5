/*
 * Follows avatar photos from the base64 text of a vCard to the decoded picture. saveAvatarPhoto
 * stores the bytes under their SHA-1 with three scaled copies, getAvatarPath turns a hash and a
 * kind into a file name, and AvatarStore ties JIDs to hashes, chooses between photo and built-in
 * picture, and remembers decoded images and missing files. A test that uses files creates its
 * AvatarFolder first, because the paths resolve inside it. Saving a photo makes the store look at
 * the disk again, while a file written directly does not, and several tests turn on that
 * difference.
 */
#include "TempDataFolder.h"
#include "support/StringPrinter.h"
#include "support/TestSupport.h"

#include "base/Base64.h"
#include "base/FileSystem.h"
#include "data/AvatarContact.h"
#include "data/AvatarFiles.h"
#include "data/AvatarStore.h"
#include "platform/Image.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace quorvalen {
namespace {

using namespace std::chrono_literals;

// Both have the forty lower-case hex digits of a SHA-1 in a file name. Tests write files under
// these names directly, so the contents need not match the hash.
const char* const kHashA = "0123456789abcdef0123456789abcdef01234567";
const char* const kHashB = "89abcdef0123456789abcdef0123456789abcdef";

// A temporary data folder with the three subfolders the avatar code works in: originals in
// avatars, scaled copies in image_cache and built-in pictures in images.
class AvatarFolder : public TempDataFolder {
public:
    AvatarFolder() : TempDataFolder({"avatars", "image_cache", "images"}) {}

    String path(const std::string& relative) const { return String::fromUtf8(file(relative)); }

    /// The twelve built-in pictures, as start-up writes them.
    void writeBuiltInPictures() const {
        // The ids do not follow the order small, medium, large: the large pictures, 5059 to 5062,
        // come before the medium ones, 5063 to 5066. Each id is therefore paired with its name
        // instead of being counted up.
        const struct {
            int id;
            const char* name;
        } pictures[] = {
            {5049, "small_blue"},  {5050, "small_green"},  {5051, "small_red"},  {5052, "small_yellow"},
            {5063, "medium_blue"}, {5064, "medium_green"}, {5065, "medium_red"}, {5066, "medium_yellow"},
            {5059, "large_blue"},  {5060, "large_green"},  {5061, "large_red"},  {5062, "large_yellow"},
        };
        for (const auto& picture : pictures) {
            // A failed ASSERT returns from this helper and not from the test that called it, so
            // the remaining pictures are skipped while the test goes on.
            ASSERT_EQ(
                saveResourceToFile(picture.id, path(std::string("images/avatar_") + picture.name + ".png"),
                                   String(u"PNG")),
                0);
        }
    }

    /// A picture made by ImageMagick; its bytes.
    std::string makePicture(const std::string& size, const std::string& name) const {
        // ImageMagick takes the format from the extension of the target, so the same call makes
        // JPEG, PNG, BMP and GIF files. EXPECT is used because the ASSERT macros need a function
        // that returns void.
        const std::string target = file(name);
        EXPECT_EQ(testsupport::runCommand({"convert", "-size", size, "gradient:red-blue", target}, 30s), 0);
        return testsupport::readFile(target);
    }
};

/// Base64 in lines of 76 characters, as vCards carry photos.
String vCardBase64(const std::string& bytes) {
    const String text = base64EncodeString(String::fromBytes(bytes));
    String folded;
    // Each piece ends in CRLF, the last one too: 100 characters become a line of 76 and a line of
    // 24. The code that decodes a photo has to cope with these line breaks.
    for (int at = 0; at < text.length(); at += 76) {
        folded += text.substring(at, at + 76) + String(u"\r\n");
    }
    return folded;
}

// A contact that answers from plain fields, so a test sets just what it is about. The defaults
// describe a contact with no photo hash in its presence and colour index 0, which is blue.
struct FakeContact : AvatarContact {
    String jid;
    String hash;
    int color = 0;
    String avatarJid() const override { return jid; }
    String avatarPhotoHash() const override { return hash; }
    int avatarColorIndex() const override { return color; }
};

/// Size of the picture in a file; (0, 0) when it does not decode.
std::pair<int, int> pictureSize(const String& path) {
    // No decodable picture has a zero side, so a failed decode cannot pass for a real size, and
    // one comparison covers both dimensions.
    const auto image = Image::fromFile(path);
    return image ? std::pair{image->width(), image->height()} : std::pair{0, 0};
}

TEST(AvatarFiles, PathsOfPhotosAndBuiltInPictures) {
    AvatarFolder folder;
    const String hash = String::fromUtf8(kHashA);
    // The kind selects folder, box and suffix together. Small, medium and large stand for boxes of
    // 40, 64 and 96 pixels. No photo exists in this folder, so the path is composed without asking
    // whether the file is there.
    EXPECT_EQ(getAvatarPath(hash, kAvatarSmall),
              folder.path(std::string("image_cache/") + kHashA + ".40x40.scale"));
    EXPECT_EQ(getAvatarPath(hash, kAvatarMedium),
              folder.path(std::string("image_cache/") + kHashA + ".64x64.scale"));
    EXPECT_EQ(getAvatarPath(hash, kAvatarLarge),
              folder.path(std::string("image_cache/") + kHashA + ".96x96.scale"));
    EXPECT_EQ(getAvatarPath(hash, kAvatarOrigin), folder.path(std::string("avatars/") + kHashA + ".origin"));
    // Peers may write the digits in capitals; the files are named in lower case.
    EXPECT_EQ(getAvatarPath(String::fromUtf8("0123456789ABCDEF0123456789ABCDEF01234567"), kAvatarSmall),
              getAvatarPath(hash, kAvatarSmall));

    // A hash must have exactly forty characters, all of them hex digits. The list includes 39 and
    // 41 digits, and forty characters that contain a g or end in a quote and an angle bracket. The
    // hash becomes part of a file name, so refusing these with an empty path keeps separators and
    // dots out of it.
    const char* const notHashes[] = {"",
                                     "../x",
                                     "0123456789abcdef0123456789abcdef0123456",
                                     "0123456789abcdef0123456789abcdef012345678",
                                     "0123456789abcdef0123456789abcdef0123456g",
                                     "../../../../../../etc/passwd/../..",
                                     "0123456789abcdef0123456789abcdef012345'>"};
    for (const char* text : notHashes) {
        // This relies on the kind constants being consecutive integers from small to origin.
        for (int kind = kAvatarSmall; kind <= kAvatarOrigin; ++kind) {
            EXPECT_EQ(getAvatarPath(String::fromUtf8(text), kind), String()) << text << " kind " << kind;
        }
    }
    EXPECT_EQ(getAvatarPath(hash, 4), String());
    EXPECT_EQ(getAvatarPath(hash, -1), String());

    // The first argument is the colour index: 0 is blue, 1 red, 2 green and 3 yellow. Index 4 has
    // no picture, and the built-in pictures have no original size, so both give an empty path.
    EXPECT_EQ(getDefaultAvatarPath(2, kAvatarMedium), folder.path("images/avatar_medium_green.png"));
    EXPECT_EQ(getDefaultAvatarPath(0, kAvatarSmall), folder.path("images/avatar_small_blue.png"));
    EXPECT_EQ(getDefaultAvatarPath(1, kAvatarSmall), folder.path("images/avatar_small_red.png"));
    EXPECT_EQ(getDefaultAvatarPath(3, kAvatarLarge), folder.path("images/avatar_large_yellow.png"));
    EXPECT_EQ(getDefaultAvatarPath(4, kAvatarSmall), String());
    EXPECT_EQ(getDefaultAvatarPath(0, kAvatarOrigin), String());
}

TEST(AvatarFiles, PhotoIsStoredUnderItsHashWithThreeScaledCopies) {
    AvatarFolder folder;
    const std::string jpeg = folder.makePicture("200x100", "photo.jpg");
    // sha1sum prints the digest before the file name, so the first 40 characters of its output are
    // the hash. The expected value thus comes from a tool independent of the code under test.
    ASSERT_EQ(testsupport::runCommand({"sha1sum", folder.file("photo.jpg")}, 10s, folder.file("sum")), 0);
    const std::string expectedHash = folder.read("sum").substr(0, 40);

    const String hash = saveAvatarPhoto(vCardBase64(jpeg));

    ASSERT_EQ(hash.toUtf8(), expectedHash);
    // The original is kept byte for byte, which is why its name can be checked against its
    // contents.
    EXPECT_EQ(folder.read("avatars/" + expectedHash + ".origin"), jpeg);
    // The longer side is fitted to the box and the 2:1 shape is kept: 200x100 becomes 40x20, 64x32
    // and 96x48, not a square.
    const struct {
        int kind;
        int width;
        int height;
    } copies[] = {{kAvatarSmall, 40, 20}, {kAvatarMedium, 64, 32}, {kAvatarLarge, 96, 48}};
    for (const auto& copy : copies) {
        const String path = getAvatarPath(hash, copy.kind);
        EXPECT_EQ(pictureSize(path), std::pair(copy.width, copy.height)) << copy.kind;
        // The input was a JPEG, yet these bytes are the PNG signature: a picture that had to be
        // scaled is encoded anew as PNG. The .scale suffix says nothing about the format.
        EXPECT_EQ(testsupport::readFile(path.toUtf8()).substr(0, 8), "\x89PNG\r\n\x1a\n") << copy.kind;
    }
}

/// A PNG whose header declares the size; almost no pixel data follows.
std::string pngHeaderOnly(uint32_t width, uint32_t height) {
    // PNG stores its integers with the most significant byte first, whatever the byte order of the
    // machine.
    auto big = [](uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    // The CRC-32 that PNG uses: start with all ones, take the bits lowest first, invert at the
    // end. The term 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    auto crc = [](const std::string& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) {
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            }
        }
        return ~c;
    };
    // The length field counts the data alone, so the four type bytes are subtracted, while the CRC
    // covers type and data. IHDR gets length 13 and IEND gets 0.
    auto chunk = [&](const std::string& typeAndData) {
        return big(static_cast<uint32_t>(typeAndData.size() - 4)) + typeAndData + big(crc(typeAndData));
    };
    // The explicit lengths keep the zero bytes in the literals; without them the strings would end
    // at the first NUL and the chunks would be too short.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR" + big(width) + big(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
           chunk("IDAT" + std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND");
}

TEST(AvatarFiles, UnacceptablePhotosAreRefusedBeforeAnythingIsWritten) {
    AvatarFolder folder;
    const std::string png = folder.makePicture("20x20", "small.png");
    const std::string bmp = folder.makePicture("20x20", "small.bmp");
    const std::string gif = folder.makePicture("20x20", "small.gif");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(bmp.empty());
    String format;
    int width = 0;
    int height = 0;
    // The header has to parse first. Otherwise the case of too many pixels could be refused as
    // malformed and would say nothing about the limit. The file is 65 bytes long but declares 900
    // million pixels, so the size must be judged from the header, before decoding.
    ASSERT_TRUE(readImageHeader(pngHeaderOnly(30000, 30000), format, width, height));
    ASSERT_EQ(width, 30000);

    // The last case is a valid PNG followed by as many zero bytes as the limit allows. It exceeds
    // the limit by the length of the PNG itself, and its header is still readable, so the header
    // does not give it away.
    const struct {
        const char* name;
        String photo;
    } cases[] = {
        {"empty text", String()},
        {"text that decodes to nothing", String(u"====\r\n")},
        {"not a picture", vCardBase64("just some text, no picture at all")},
        {"a format other than PNG, JPEG or GIF", vCardBase64(bmp)},
        {"pixels beyond the limit", vCardBase64(pngHeaderOnly(30000, 30000))},
        {"bytes beyond the limit", vCardBase64(png + std::string(kMaxAvatarPhotoBytes, '\0'))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saveAvatarPhoto(c.photo), String()) << c.name;
    }
    Vector<String> names;
    // listDirectory also reports the parent and the folder itself, so a list of just these two
    // names means an empty folder.
    ASSERT_EQ(listDirectory(folder.path("avatars/"), names), 0);
    EXPECT_EQ(names, Vector<String>({String(u"../"), String(u"./")})) << "no file was written";

    // The accepted formats, at a size that is copied unchanged.
    for (const std::string* picture : {&png, &gif}) {
        // A 20x20 picture already fits the 40x40 box and is not enlarged, so the small copy has
        // the bytes of the input. A GIF therefore stays a GIF here, unlike a photo that needs
        // scaling.
        const String hash = saveAvatarPhoto(vCardBase64(*picture));
        ASSERT_FALSE(hash.isEmpty());
        EXPECT_EQ(testsupport::readFile(getAvatarPath(hash, kAvatarSmall).toUtf8()), *picture);
    }
}

TEST(AvatarStore, ContactPathsFallBackToTheBuiltInPictureOfTheirColour) {
    AvatarFolder folder;
    folder.writeBuiltInPictures();
    // The path lookup asks whether the file is there, not whether it decodes, so any text will do.
    folder.write(std::string("image_cache/") + kHashA + ".40x40.scale", "present");
    AvatarStore store;
    store.setAvatarHash(String(u"stored@example.org"), String::fromUtf8(kHashA));

    FakeContact none;  // no hash in its presence, none stored
    none.jid = String(u"none@example.org");
    none.color = 2;
    FakeContact own;  // its presence names a photo that is here
    own.jid = none.jid;
    own.hash = String::fromUtf8(kHashA);
    FakeContact missing;  // its presence names a photo that is not here
    missing.jid = none.jid;
    missing.hash = String::fromUtf8(kHashB);
    missing.color = 1;
    FakeContact stored;  // no hash in its presence, one stored for its JID
    stored.jid = String(u"stored@example.org");
    FakeContact hostile;  // a presence hash that is no hash
    hostile.jid = String(u"stored@example.org");
    hostile.hash = String(u"../x");
    hostile.color = 3;

    const String photo = getAvatarPath(String::fromUtf8(kHashA), kAvatarSmall);
    // Without fallback, a valid hash gives its path even when the file is missing; with fallback,
    // the missing file yields the built-in picture. A hash in the presence takes precedence over
    // the stored one, even when it is invalid: the hostile contact shares its JID with a stored
    // hash, yet gets no photo path. A null contact has no colour to fall back on and gets an empty
    // path both times.
    const struct {
        const char* name;
        const AvatarContact* contact;
        String withoutFallback;
        String withFallback;
    } cases[] = {
        {"null contact", nullptr, String(), String()},
        {"no photo", &none, String(), folder.path("images/avatar_small_green.png")},
        {"photo present", &own, photo, photo},
        {"photo missing", &missing, getAvatarPath(String::fromUtf8(kHashB), kAvatarSmall),
         folder.path("images/avatar_small_red.png")},
        {"stored hash", &stored, photo, photo},
        {"hash that is no hash", &hostile, String(), folder.path("images/avatar_small_yellow.png")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.getContactAvatarPath(c.contact, false, kAvatarSmall), c.withoutFallback) << c.name;
        EXPECT_EQ(store.getContactAvatarPath(c.contact, true, kAvatarSmall), c.withFallback) << c.name;
    }
    // The requested kind also selects the size of the built-in picture, while the colour still
    // comes from the contact.
    EXPECT_EQ(store.getContactAvatarPath(&none, true, kAvatarLarge),
              folder.path("images/avatar_large_green.png"));
}

TEST(AvatarStore, ContactPictureIsThePhotoOrTheBuiltInOne) {
    AvatarFolder folder;
    folder.writeBuiltInPictures();
    const String hash = saveAvatarPhoto(vCardBase64(folder.makePicture("200x100", "photo.jpg")));
    ASSERT_FALSE(hash.isEmpty());
    AvatarStore store;

    FakeContact withPhoto;
    withPhoto.jid = String(u"a@example.org");
    withPhoto.hash = hash;
    FakeContact withoutPhoto;
    withoutPhoto.jid = String(u"b@example.org");
    withoutPhoto.color = 1;

    Image* photo = store.getContactAvatarImage(kAvatarMedium, &withPhoto, true);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->width(), 64);
    EXPECT_EQ(photo->height(), 32);
    // The same pointer comes back because the store keeps the decoded image. The store owns it, so
    // callers must not delete it.
    EXPECT_EQ(store.getContactAvatarImage(kAvatarMedium, &withPhoto, false), photo) << "decoded once";

    // Without a hash and without fallback there is nothing to load, so the result is null and
    // callers have to check for it.
    EXPECT_EQ(store.getContactAvatarImage(kAvatarSmall, &withoutPhoto, false), nullptr);
    Image* builtIn = store.getContactAvatarImage(kAvatarSmall, &withoutPhoto, true);
    ASSERT_NE(builtIn, nullptr);
    // Built-in pictures go through the same cache, keyed by path: asking by contact and asking by
    // path give one object.
    EXPECT_EQ(builtIn, store.loadCachedImage(folder.path("images/avatar_small_red.png")));
    EXPECT_EQ(builtIn->width(), 40);
    EXPECT_EQ(store.getContactAvatarImage(kAvatarSmall, nullptr, true), nullptr);

    Image* blue = store.getDefaultAvatarImage();
    ASSERT_NE(blue, nullptr);
    // The default picture needs no contact: it is the small one of colour index 0.
    EXPECT_EQ(blue, store.loadCachedImage(folder.path("images/avatar_small_blue.png")));
    // Asking by hash alone gives the small copy, hence the width of 40 for a photo 200 wide.
    ASSERT_NE(store.getAvatarImage(hash), nullptr);
    EXPECT_EQ(store.getAvatarImage(hash)->width(), 40);
}

TEST(AvatarStore, EmptyFilesAreNotCachedAndUndecodableOnesAreUntilDropped) {
    AvatarFolder folder;
    const std::string png = folder.makePicture("20x10", "small.png");
    const String hash = String::fromUtf8(kHashA);
    const std::string small = std::string("image_cache/") + kHashA + ".40x40.scale";
    AvatarStore store;

    EXPECT_EQ(store.loadCachedImage(String()), nullptr);
    // An empty file counts as not yet filled. The load returns null but leaves no entry behind, so
    // the next call reads the file again. A missing file is treated differently: its absence is
    // remembered.
    folder.write(small, "");
    EXPECT_EQ(store.getAvatarImage(hash), nullptr);
    EXPECT_FALSE(store.hasAvatarImage(hash)) << "an empty file is not cached";
    folder.write(small, png);
    ASSERT_NE(store.getAvatarImage(hash), nullptr) << "filled later, it is read";
    // The file was written directly, past the scaling in saveAvatarPhoto, so the picture keeps its
    // own width of 20.
    EXPECT_EQ(store.getAvatarImage(hash)->width(), 20);

    const String otherHash = String::fromUtf8(kHashB);
    const std::string other = std::string("image_cache/") + kHashB + ".40x40.scale";
    // Bytes that are there but do not decode leave a null entry. The valid picture written over
    // them stays unseen until that entry is dropped, which saves decoding a broken file on each
    // call.
    folder.write(other, "does not decode");
    EXPECT_EQ(store.getAvatarImage(otherHash), nullptr);
    folder.write(other, png);
    EXPECT_EQ(store.getAvatarImage(otherHash), nullptr) << "cached as null";
    // True here does not promise a picture: the entry exists although getAvatarImage has just
    // returned null for it.
    EXPECT_TRUE(store.hasAvatarImage(otherHash));
    store.dropEmptyAvatarImage(hash);  // holds a picture: stays
    // Once the null entry is gone, the next load reads the valid picture that has been in the file
    // since the second write.
    store.dropEmptyAvatarImage(otherHash);
    ASSERT_NE(store.getAvatarImage(otherHash), nullptr);
    EXPECT_EQ(store.getAvatarImage(otherHash)->width(), 20);
    // Text that is no hash has no path, so there is no file to ask about and the answer is false.
    EXPECT_FALSE(store.hasAvatarImage(String(u"../x")));
}

// A file found missing is not looked for again until the store changes: a file that appears behind its
// back stays unseen, until a photo is saved or a picture dropped.
TEST(AvatarStore, AMissingFileIsRememberedUntilTheStoreChanges) {
    AvatarFolder folder;
    folder.writeBuiltInPictures();
    const std::string png = folder.makePicture("20x10", "small.png");
    AvatarStore store;
    FakeContact contact;
    contact.jid = String(u"a@example.org");
    contact.hash = String::fromUtf8(kHashA);
    const std::string small = std::string("image_cache/") + kHashA + ".40x40.scale";
    const String builtIn = folder.path("images/avatar_small_blue.png");

    // The write has to stay at the end of the body. The first pass finds the file missing, and the
    // later passes expect the same three answers although the file is now there. So the presence
    // check, the path lookup and the image load all respect the remembered absence.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(store.hasAvatarImage(contact.hash));
        EXPECT_EQ(store.getContactAvatarPath(&contact, true, kAvatarSmall), builtIn);
        EXPECT_EQ(store.getContactAvatarImage(kAvatarSmall, &contact, false), nullptr);
        folder.write(small, png);
    }
    // Any photo saved changes the store.
    ASSERT_FALSE(saveAvatarPhoto(vCardBase64(folder.makePicture("30x30", "other.png"))).isEmpty());
    // The photo just saved has a hash of its own, so it did not create this file, which the loop
    // had already written. Its save ended the remembered absence for other hashes too.
    // saveAvatarPhoto is not given the store, so the news does not travel through an argument.
    EXPECT_TRUE(store.hasAvatarImage(contact.hash));
    ASSERT_NE(store.getContactAvatarImage(kAvatarSmall, &contact, false), nullptr);

    const String otherHash = String::fromUtf8(kHashB);
    EXPECT_FALSE(store.hasAvatarImage(otherHash));
    folder.write(std::string("image_cache/") + kHashB + ".40x40.scale", png);
    EXPECT_FALSE(store.hasAvatarImage(otherHash));
    // Dropping also works for a hash whose file was missing and not just for a null entry: the
    // absence is forgotten and the next question goes to the disk.
    store.dropEmptyAvatarImage(otherHash);
    EXPECT_TRUE(store.hasAvatarImage(otherHash));
}

TEST(AvatarStore, HashesFileIsReadTrimmedAndSkipsWhatCannotBeAHash) {
    AvatarFolder folder;
    AvatarStore store;
    // This first file gives the JID kHashB, so that the second load, which names kHashA, can show
    // that a loaded line replaces an existing entry. The setter, in contrast, refuses to replace.
    folder.write("avatars/avatars.txt", std::string("caps@example.org\t") + kHashB + "\r\n");
    store.loadAvatarHashes();
    ASSERT_EQ(store.getAvatarHash(String(u"caps@example.org")), String::fromUtf8(kHashB));

    folder.write("avatars/avatars.txt",
                 std::string("  spaced@example.org  \t  ") + kHashA + "  \r\n" +  // trimmed pair
                     "notab@example.org " + kHashA + "\r\n" +                     // no TAB
                     "\t" + kHashA + "\r\n" +                                     // no JID
                     "nohash@example.org\t  \r\n" +                               // no hash
                     "path@example.org\t../x\r\n" +                               // not a hash
                     "short@example.org\t" + std::string(kHashA).substr(1) + "\r\n" + "two@example.org\t" +
                     kHashA + "\t" + kHashB + "\r\n" +  // a second TAB
                     "caps@example.org\t0123456789ABCDEF0123456789ABCDEF01234567\r\n" +
                     "line\nfeed@example.org\t" + kHashA + "\r\n" +  // lone LF in the JID
                     "\xc3\xa9l\xc3\xa8ve@example.org\t" + kHashB + "\r\n");
    store.loadAvatarHashes();  // replaces the entry of caps@example.org

    const struct {
        const char16_t* jid;
        const char* hash;
    } expected[] = {
        {u"spaced@example.org", kHashA},
        {u"notab@example.org", ""},
        {u"nohash@example.org", ""},
        {u"path@example.org", ""},
        {u"short@example.org", ""},
        {u"two@example.org", ""},
        {u"caps@example.org", kHashA},
        {u"line\nfeed@example.org", ""},
        {u"\u00e9l\u00e8ve@example.org", kHashB},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(store.getAvatarHash(String(e.jid)).toUtf8(), e.hash) << String(e.jid).toUtf8();
    }
}

TEST(AvatarStore, HashesAreWrittenInJidOrderAndOnlyWhenTheyChange) {
    AvatarFolder folder;
    AvatarStore store;
    store.setAvatarHash(String(u"zed@example.org"), String::fromUtf8(kHashA));
    store.setAvatarHash(String(u"\u00e9l\u00e8ve@example.org"), String::fromUtf8(kHashB));
    store.setAvatarHash(String(u"amy@example.org"),
                        String::fromUtf8("89ABCDEF0123456789ABCDEF0123456789ABCDEF"));
    const std::string written = std::string("amy@example.org\t") + kHashB + "\r\nzed@example.org\t" + kHashA +
                                "\r\n\xc3\xa9l\xc3\xa8ve@example.org\t" + kHashB + "\r\n";
    EXPECT_EQ(folder.read("avatars/avatars.txt"), written);

    // Refused: a JID that has a hash keeps it, and nothing that would break the file's lines goes in.
    store.setAvatarHash(String(u"zed@example.org"), String::fromUtf8(kHashB));
    // TAB separates JID from hash, and CR or LF could end the line early, so an entry with such a
    // JID could not be read back as it was stored.
    store.setAvatarHash(String(u"tab\t@example.org"), String::fromUtf8(kHashA));
    store.setAvatarHash(String(u"cr\r@example.org"), String::fromUtf8(kHashA));
    store.setAvatarHash(String(u"lf\n@example.org"), String::fromUtf8(kHashA));
    store.setAvatarHash(String(), String::fromUtf8(kHashA));
    store.setAvatarHash(String(u"bad@example.org"), String(u"../x"));
    store.removeAvatarHash(String(u"unknown@example.org"));
    // One comparison covers the seven calls above, including the removal of a JID that has no
    // entry.
    EXPECT_EQ(folder.read("avatars/avatars.txt"), written);
    EXPECT_EQ(store.getAvatarHash(String(u"zed@example.org")), String::fromUtf8(kHashA));
    EXPECT_EQ(store.getAvatarHash(String(u"bad@example.org")), String());

    // Changing a stored hash takes two steps in this order, because a set is refused while the JID
    // still has an entry.
    store.removeAvatarHash(String(u"zed@example.org"));
    store.setAvatarHash(String(u"zed@example.org"), String::fromUtf8(kHashB));
    // A second store starts without entries, so its answers show what reached the file and not
    // what the first one holds in memory.
    AvatarStore reloaded;
    reloaded.loadAvatarHashes();
    EXPECT_EQ(reloaded.getAvatarHash(String(u"zed@example.org")), String::fromUtf8(kHashB));
    EXPECT_EQ(reloaded.getAvatarHash(String(u"amy@example.org")), String::fromUtf8(kHashB));
    EXPECT_EQ(reloaded.getAvatarHash(String(u"\u00e9l\u00e8ve@example.org")), String::fromUtf8(kHashB));
}

TEST(AvatarStore, FetchedPhotosAreRememberedPerJidAndHash) {
    AvatarStore store;
    const String jid(u"a@example.org");
    // This record is kept by JID with one hash each, and needs no data folder. The test fills it
    // directly, in place of a real fetch. JID and hash must both match, so a contact who changes
    // photo counts as not fetched.
    store.fetchedVCardPhotos()[jid] = String::fromUtf8(kHashA);
    EXPECT_TRUE(store.isVCardPhotoFetched(jid, String::fromUtf8(kHashA)));
    EXPECT_FALSE(store.isVCardPhotoFetched(jid, String::fromUtf8(kHashB)));
    EXPECT_FALSE(store.isVCardPhotoFetched(String(u"b@example.org"), String::fromUtf8(kHashA)));
    store.forgetVCardPhoto(jid);
    EXPECT_FALSE(store.isVCardPhotoFetched(jid, String::fromUtf8(kHashA)));
}

TEST(AvatarFiles, PictureBeingReplacedIsAlwaysReadWhole) {
    // The XMPP thread stores photos while the UI thread loads their pictures from the same files.
    AvatarFolder folder;
    const String photo = vCardBase64(folder.makePicture("400x200", "photo.jpg"));
    // This save comes before the writer starts, so the file is there for the first read. From then
    // on, a missing or half-written file would give a size other than 96x48, the result of fitting
    // 400x200 into the large box.
    const String hash = saveAvatarPhoto(photo);
    ASSERT_FALSE(hash.isEmpty());
    const String path = getAvatarPath(hash, kAvatarLarge);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20; ++i) {
            // The same bytes give the same hash, so each round targets the files that the other
            // thread is reading.
            EXPECT_EQ(saveAvatarPhoto(photo), hash);
        }
        done = true;
    });
    int reads = 0;
    while (!done) {
        // The read goes straight to the file. Through the store, the cached image could be
        // returned and the later writes would go untested.
        EXPECT_EQ(pictureSize(path), std::pair(96, 48)) << "read " << reads;
        ++reads;
    }
    // The writer uses local variables by reference, so it must end before they go out of scope.
    writer.join();
    // If the writer finished before the first read, the loop would have checked nothing; this
    // keeps such a run from passing.
    EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace quorvalen
