#pragma once

#include "base/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace quorvalen {

class AvatarContact;
class Image;

/// The contacts' pictures: the last known photo hash of each JID, kept across runs in "avatars.txt" in the
/// avatars folder (one "JID TAB hash CR LF" line per JID, in JID order), the photo hashes whose vCard was
/// already fetched in this run, and a cache of pictures loaded from files, keyed by path. Contacts without a
/// photo get the built-in picture of their own colour. The files themselves are named by `AvatarFiles.h`.
///
/// Nothing is reported: missing files give empty paths or null pictures. A file found missing is remembered
/// as missing, and not looked for again, until the store changes: a photo is saved (`saveAvatarPhoto`) or
/// a picture dropped (`dropEmptyAvatarImage`). A flood of presences naming a photo that is not here costs
/// one look at the disk, not one per presence.
///
/// Ownership: the store owns the cached pictures for its own lifetime (they are never released earlier, so
/// callers may keep the pointers); callers keep their contacts.
/// Thread: UI thread only; no lock. (Saving a photo, `saveAvatarPhoto`, is separate and runs elsewhere.)
class AvatarStore {
public:
    AvatarStore();
    ~AvatarStore();
    AvatarStore(const AvatarStore&) = delete;
    AvatarStore& operator=(const AvatarStore&) = delete;

    /// The photo hash last recorded for the JID; "" when none.
    String getAvatarHash(const String& jid) const;

    /// The path of the contact's picture of that kind: the file of the hash of its presence, or when that
    /// is empty of the hash recorded for its JID. With fallback, the built-in picture of its colour when
    /// there is no such path or its file cannot be opened. "" for a null contact.
    String getContactAvatarPath(const AvatarContact* contact, bool fallback, int kind);

    /// The picture of a file, decoded once and cached (a file that does not decode is cached as null). Null
    /// for an empty path and for a missing or empty file, which is not cached, so a later call reads it.
    Image* loadCachedImage(const String& path);
    /// The small picture of the photo hash.
    Image* getAvatarImage(const String& hash);
    /// The small blue built-in picture.
    Image* getDefaultAvatarImage();
    /// The contact's picture of that kind; with fallback, its built-in picture when that cannot be loaded.
    /// Null when nothing can be loaded or the contact is null.
    Image* getContactAvatarImage(int kind, const AvatarContact* contact, bool fallback);

    /// True when the small picture of the hash is cached (even as null) or its file is not empty.
    bool hasAvatarImage(const String& hash) const;
    /// Forgets a null cache entry of the hash's small picture, and every file remembered as missing, so that
    /// the next load reads the file again.
    void dropEmptyAvatarImage(const String& hash);

    /// True when the vCard of the JID was already fetched for exactly that hash in this run.
    bool isVCardPhotoFetched(const String& jid, const String& hash) const;
    /// Forgets the fetched hash of the JID.
    void forgetVCardPhoto(const String& jid);
    /// JID to the photo hash its vCard was fetched for in this run; written by the controller.
    std::map<String, String>& fetchedVCardPhotos() { return fetched_; }

    /// Reads "avatars.txt" into the recorded hashes (entries of the file replace those with the same JID).
    /// Lines without TAB, with an empty side, with a hash that is not 40 hex digits or with a line break in
    /// the JID are skipped.
    void loadAvatarHashes();
    /// Records the hash of a JID that has none yet and rewrites "avatars.txt"; a JID that has one keeps it
    /// (remove it first to replace it). An empty JID, one holding TAB, CR or LF, or a hash that is not 40 hex
    /// digits is not recorded.
    void setAvatarHash(const String& jid, const String& hash);
    /// Forgets the JID's hash and rewrites "avatars.txt"; nothing happens when it has none.
    void removeAvatarHash(const String& jid);
    /// Writes "avatars.txt" from the recorded hashes, replacing the file whole.
    void saveAvatarHashes() const;

    /// The store of the program.
    static AvatarStore& instance();

private:
    /// The size of the file at path, -1 when it is missing, from memory for a file remembered as missing.
    int64_t sizeOf(const String& path) const;

    std::map<String, String> known_;    // JID -> last photo hash, as in "avatars.txt"
    std::map<String, String> fetched_;  // JID -> photo hash whose vCard was fetched in this run
    std::map<String, std::unique_ptr<Image>> cache_;
    /// Paths found missing since the photo files last changed (`avatarFileWrites` was then writesSeen_).
    mutable std::set<String> missing_;
    mutable unsigned long writesSeen_ = 0;
};

// The operations of the program's store, under their own names.
String getAvatarHash(const String& jid);
String getContactAvatarPath(const AvatarContact* contact, bool fallback, int kind);
Image* loadCachedImage(const String& path);
Image* getAvatarImage(const String& hash);
Image* getDefaultAvatarImage();
Image* getContactAvatarImage(int kind, const AvatarContact* contact, bool fallback);
bool hasAvatarImage(const String& hash);
void dropEmptyAvatarImage(const String& hash);
bool isVCardPhotoFetched(const String& jid, const String& hash);
void forgetVCardPhoto(const String& jid);
void loadAvatarHashes();
void setAvatarHash(const String& jid, const String& hash);
void removeAvatarHash(const String& jid);
void saveAvatarHashes();

}  // namespace quorvalen
