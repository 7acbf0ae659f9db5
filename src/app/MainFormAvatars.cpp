// vCard avatars: contacts' photos go to the avatar store, the own vCard to "vcard.txt", the own presence's
// photo hash and the status panel's name.
#include "app/MainForm.h"

#include "app/CallQueue.h"
#include "app/XmppConnectionPort.h"
#include "base/DataFolders.h"
#include "base/ReplacementFile.h"
#include "data/AvatarStore.h"
#include "xmpp/FastXmpp.h"

namespace quorvalen {

namespace {

/// Writes the own vCard's source text, replacing the file only when there is something to write.
void saveOwnVCard(const String& text) {
    const String folder = configFolder();
    const std::string bytes = text.toUtf8();
    if (folder.isEmpty() || bytes.empty()) {
        return;
    }
    ReplacementFile file;
    if (file.open(folder + String(u"vcard.txt"), folder + String(u"vcard.tmp"), 0600) != 0 ||
        file.write(bytes) != 0) {
        return;
    }
    file.commit();
}

}  // namespace

void MainForm::onXmppVCard(const String& from, XmlElement vCard) {
    // The picture files are written before the event is queued, but by the photo worker: decoding and
    // scaling a large photo here would hold up every stanza behind it. Every vCard goes through the worker,
    // so the events keep the vCards' order.
    CallQueue* queue = services_.queue;
    String photo = vCard.child("PHOTO").child("BINVAL").text();
    const bool carriesPhoto = !photo.isEmpty();
    photoWorker_.save(std::move(photo), [this, queue, owner = owner_.token(), from, carriesPhoto,
                                         copy = XmlDocument(vCard)](const String& hash) {
        queue->post(owner, "MainForm::rpcOnXmppVCard", [this, from, copy, hash, carriesPhoto] {
            rpcOnXmppVCard(from, copy, hash, carriesPhoto && hash.isEmpty());
        });
    });
}

void MainForm::rpcOnXmppVCard(const String& from, const XmlDocument& vCard, const String& hash,
                              bool photoRefused) {
    const String bare = bareJid(from);
    const bool joinedRoom = commandHooks_.isJoinedRoom && commandHooks_.isJoinedRoom(bare);
    if (!hash.isEmpty() && !from.isEmpty()) {
        RosterElement* element = nullptr;
        if (commandHooks_.findContact) {
            element = commandHooks_.findContact(from);
        } else if (const auto found = contacts_.find(bare); found != contacts_.end()) {
            element = found->second.get();
        }
        if (element != nullptr && commandHooks_.refreshContact) {
            commandHooks_.refreshContact(element);
        }
        // Rooms and their occupants get no stored hash (their entries stay, so they are not asked again).
        if (!joinedRoom) {
            AvatarStore& store = AvatarStore::instance();
            store.dropEmptyAvatarImage(hash);
            // A new photo replaces the one recorded for the JID.
            if (store.getAvatarHash(bare) != hash) {
                store.removeAvatarHash(bare);
                store.setAvatarHash(bare, hash);
            }
            if (const auto asked = vcardHashes_.find(bare); asked != vcardHashes_.end()) {
                if (asked->second != hash) {
                    // The advertised hash counts as fetched, so the same advertisement asks no more.
                    store.fetchedVCardPhotos()[bare] = asked->second;
                } else {
                    store.forgetVCardPhoto(bare);
                }
                vcardHashes_.erase(asked);
            }
        }
    } else if (photoRefused && !from.isEmpty() && !joinedRoom) {
        // A refused picture ends only its own request: the hash it was asked for counts as fetched, so the
        // same advertisement asks no more, while the contact's next photo is asked for and stored.
        if (const auto asked = vcardHashes_.find(bare); asked != vcardHashes_.end()) {
            AvatarStore::instance().fetchedVCardPhotos()[bare] = asked->second;
            vcardHashes_.erase(asked);
        }
    }
    XmppConnectionPort* xmpp = connection();
    const String own = xmpp != nullptr ? xmpp->getBareJid() : String();
    if (!bare.isEmpty() && bare != own) {
        return;
    }
    saveOwnVCard(vCard.toString());
    if (xmpp != nullptr) {
        xmpp->setPhotoHash(hash);
    }
    vcardHashes_.erase(own);
    ownFullName_ = vCard.child("FN").text();
    updateStatusPanel();
}

}  // namespace quorvalen
