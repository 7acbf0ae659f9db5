/*
 * Finds a contact's picture by turning a JID into a photo hash, the hash into a file path and the
 * path into a decoded image. Paths are the common key: decoded pictures and files known to be
 * missing are both remembered by path. Recorded hashes live in a map that is read from a text file
 * and written back whole after a change. The free functions at the end forward to one shared
 * store, so they all see the same maps, and recorded hashes are found only after they have been
 * loaded or set.
 */
#include "AvatarStore.h"

#include "AvatarContact.h"
#include "AvatarFiles.h"

#include "base/DataFolders.h"
#include "base/FileSystem.h"
#include "base/ReplacementFile.h"
#include "base/TextReader.h"
#include "platform/Image.h"

namespace quorvalen {

namespace {

String hashesPath() {
    const String folder = avatarsFolder();
    return folder.isEmpty() ? String() : folder + String(u"avatars.txt");
}

/// A JID that can stand on a line of "avatars.txt" and be read back as itself.
bool isStorableJid(const String& jid) {
    // TAB separates JID from hash and CR LF ends the entry, so one of these inside a JID would
    // shift or split the entry when the file is read.
    for (char16_t unit : jid.units()) {
        if (unit == u'\t' || unit == u'\r' || unit == u'\n') {
            return false;
        }
    }
    return !jid.isEmpty();
}

}  // namespace

AvatarStore::AvatarStore() = default;
AvatarStore::~AvatarStore() = default;

String AvatarStore::getAvatarHash(const String& jid) const {
    const auto found = known_.find(jid);
    return found != known_.end() ? found->second : String();
}

String AvatarStore::getContactAvatarPath(const AvatarContact* contact, bool fallback, int kind) {
    if (contact == nullptr) {
        return String();
    }
    // The presence hash wins because it is the current one; the recorded hash serves contacts
    // whose presence carried none.
    String hash = contact->avatarPhotoHash();
    if (hash.isEmpty()) {
        hash = getAvatarHash(contact->avatarJid());
    }
    String path = hash.isEmpty() ? String() : getAvatarPath(hash, kind);
    // Only a missing file (-1) triggers the fallback here; an empty file has size 0 and keeps its
    // path, although loading it gives null. For the kind kAvatarOrigin the fallback path is "", as
    // there is no built-in picture of that kind.
    if (fallback && (path.isEmpty() || sizeOf(path) < 0)) {
        // The cast turns a negative colour into a large number, which the path function rejects as
        // being above 3: -1 gives "", not a read before its table.
        path = getDefaultAvatarPath(static_cast<unsigned>(contact->avatarColorIndex()), kind);
    }
    return path;
}

Image* AvatarStore::loadCachedImage(const String& path) {
    if (path.isEmpty()) {
        return nullptr;
    }
    // The cache is asked before the disk, so a cached picture is returned even if its file has
    // since changed or gone. A null entry also counts as found, which spares decoding a bad file
    // on each call.
    const auto found = cache_.find(path);
    if (found != cache_.end()) {
        return found->second.get();
    }
    if (sizeOf(path) <= 0) {
        return nullptr;
    }
    return (cache_[path] = Image::fromFile(path)).get();
}

Image* AvatarStore::getAvatarImage(const String& hash) {
    return loadCachedImage(getAvatarPath(hash, kAvatarSmall));
}

Image* AvatarStore::getDefaultAvatarImage() {
    return loadCachedImage(getDefaultAvatarPath(0, kAvatarSmall));
}

// The first look-up asks for no fallback path, so that a photo file that exists but does not
// decode still ends in the built-in picture. A null contact gives an empty path and thus null.
Image* AvatarStore::getContactAvatarImage(int kind, const AvatarContact* contact, bool fallback) {
    Image* image = loadCachedImage(getContactAvatarPath(contact, false, kind));
    if (image == nullptr && fallback && contact != nullptr) {
        image =
            loadCachedImage(getDefaultAvatarPath(static_cast<unsigned>(contact->avatarColorIndex()), kind));
    }
    return image;
}

bool AvatarStore::hasAvatarImage(const String& hash) const {
    const String path = getAvatarPath(hash, kAvatarSmall);
    return !path.isEmpty() && (cache_.count(path) > 0 || sizeOf(path) > 0);
}

int64_t AvatarStore::sizeOf(const String& path) const {
    // The count is read before the disk is looked at. If a save ends in between, the path may be
    // remembered as missing, but the next call sees a moved count, say 4 against a stored 3, and
    // looks again.
    if (const unsigned long writes = avatarFileWrites(); writes != writesSeen_) {
        missing_.clear();
        writesSeen_ = writes;
    }
    if (missing_.count(path) > 0) {
        return -1;
    }
    const int64_t size = fileSize(path);
    // Only a missing file is remembered: an empty one is being written, or was left by a failed write.
    if (size < 0) {
        missing_.insert(path);
    }
    return size;
}

void AvatarStore::dropEmptyAvatarImage(const String& hash) {
    missing_.clear();
    const auto found = cache_.find(getAvatarPath(hash, kAvatarSmall));
    // Only null entries are erased: callers may still hold pointers to decoded pictures, which
    // erasing would destroy.
    if (found != cache_.end() && found->second == nullptr) {
        cache_.erase(found);
    }
}

bool AvatarStore::isVCardPhotoFetched(const String& jid, const String& hash) const {
    const auto found = fetched_.find(jid);
    // A JID fetched for an older hash gives false, so a changed photo counts as not yet fetched.
    return found != fetched_.end() && found->second == hash;
}

void AvatarStore::forgetVCardPhoto(const String& jid) {
    fetched_.erase(jid);
}

void AvatarStore::loadAvatarHashes() {
    const String path = hashesPath();
    if (path.isEmpty() || fileSize(path) <= 0) {
        return;
    }
    TextReader reader(1024);
    if (reader.open(path) != 0) {
        return;
    }
    // When a JID occurs on several lines, the last valid one wins.
    for (String line; reader.readLine(line);) {
        const int tab = line.indexOf(String(u"\t"));
        if (tab < 0) {
            continue;
        }
        const String jid = line.substring(0, tab).trim();
        const String hash = line.substring(tab + 1).trim();
        // The file is ours, but a hash read from it still becomes a file name and goes into HTML.
        if (isStorableJid(jid) && isPhotoHash(hash)) {
            // Lower case matches the file names and the form setAvatarHash records, so hashes from
            // both sources compare equal.
            known_[jid] = hash.toLowerCase();
        }
    }
}

void AvatarStore::setAvatarHash(const String& jid, const String& hash) {
    // A known JID returns early even when the hash differs, so replacing one takes
    // removeAvatarHash first, then this call.
    if (known_.count(jid) > 0 || !isStorableJid(jid) || !isPhotoHash(hash)) {
        return;
    }
    known_[jid] = hash.toLowerCase();
    saveAvatarHashes();
}

void AvatarStore::removeAvatarHash(const String& jid) {
    // The file is rewritten only if an entry was really erased, which saves a disk write for
    // unknown JIDs.
    if (known_.erase(jid) > 0) {
        saveAvatarHashes();
    }
}

void AvatarStore::saveAvatarHashes() const {
    const String path = hashesPath();
    if (path.isEmpty()) {
        return;
    }
    String text;
    for (const auto& [jid, hash] : known_) {
        text += jid + String(u"\t") + hash + String(u"\r\n");
    }
    // Replaced whole, so that a crash while writing cannot cost every contact its picture.
    writeFileReplacing(path, text.toUtf8(), 0666);
}

AvatarStore& AvatarStore::instance() {
    // Built on the first call and kept until the program ends, which is what lets callers keep
    // image pointers.
    static AvatarStore store;
    return store;
}

String getAvatarHash(const String& jid) {
    return AvatarStore::instance().getAvatarHash(jid);
}

String getContactAvatarPath(const AvatarContact* contact, bool fallback, int kind) {
    return AvatarStore::instance().getContactAvatarPath(contact, fallback, kind);
}

Image* loadCachedImage(const String& path) {
    return AvatarStore::instance().loadCachedImage(path);
}

Image* getAvatarImage(const String& hash) {
    return AvatarStore::instance().getAvatarImage(hash);
}

Image* getDefaultAvatarImage() {
    return AvatarStore::instance().getDefaultAvatarImage();
}

Image* getContactAvatarImage(int kind, const AvatarContact* contact, bool fallback) {
    return AvatarStore::instance().getContactAvatarImage(kind, contact, fallback);
}

bool hasAvatarImage(const String& hash) {
    return AvatarStore::instance().hasAvatarImage(hash);
}

void dropEmptyAvatarImage(const String& hash) {
    AvatarStore::instance().dropEmptyAvatarImage(hash);
}

bool isVCardPhotoFetched(const String& jid, const String& hash) {
    return AvatarStore::instance().isVCardPhotoFetched(jid, hash);
}

void forgetVCardPhoto(const String& jid) {
    AvatarStore::instance().forgetVCardPhoto(jid);
}

void loadAvatarHashes() {
    AvatarStore::instance().loadAvatarHashes();
}

void setAvatarHash(const String& jid, const String& hash) {
    AvatarStore::instance().setAvatarHash(jid, hash);
}

void removeAvatarHash(const String& jid) {
    AvatarStore::instance().removeAvatarHash(jid);
}

void saveAvatarHashes() {
    AvatarStore::instance().saveAvatarHashes();
}

}  // namespace quorvalen
