// vCard avatars in the controller: contacts' photos recorded in the avatar store with the advertised hash
// remembered or forgotten, rooms left alone, and the own vCard saved, advertised and named.
#include "app/CommandsFixture.h"
#include "data/TempDataFolder.h"
#include "support/QtWait.h"

#include "base/Base64.h"
#include "base/XmlDocument.h"
#include "data/AvatarFiles.h"
#include "data/AvatarStore.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>

using namespace quorvalen;

namespace {

/// A small PNG photo and its hash as peers advertise it.
struct Photo {
    explicit Photo(QRgb colour) {
        QImage image(12, 10, QImage::Format_RGB32);
        image.fill(colour);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        bytes = buffer.data().toStdString();
        hash = String::fromUtf8(QCryptographicHash::hash(buffer.data(), QCryptographicHash::Sha1).toHex().toStdString());
    }
    std::string bytes;
    String hash;
};

String vCardWith(const char* fullName, const Photo* photo) {
    String text(u"<vCard xmlns='vcard-temp'>");
    if (fullName != nullptr) {
        text += String(u"<FN>") + String::fromUtf8(fullName) + String(u"</FN>");
    }
    if (photo != nullptr) {
        text += String(u"<PHOTO><TYPE>image/png</TYPE><BINVAL>") +
                base64EncodeString(String::fromBytes(photo->bytes)) + String(u"</BINVAL></PHOTO>");
    }
    return text + String(u"</vCard>");
}

class MainFormAvatarsTest : public CommandsFixture {
protected:
    void SetUp() override {
        CommandsFixture::SetUp();
        window->panel.state = {};
    }
    void TearDown() override {
        // The store is the program's: leave it as found for the other tests.
        for (const char16_t* jid : {u"bob@example.test", u"carol@example.test", u"alice@example.test",
                                    u"lounge@rooms.example.test"}) {
            AvatarStore::instance().removeAvatarHash(jid);
            AvatarStore::instance().forgetVCardPhoto(jid);
        }
    }
    /// The vCard as the engine hands it over on the connection's thread, then, once the photo worker has
    /// posted its event, the queue's pass.
    void deliver(const char16_t* from, const String& vCard) {
        const XmlDocument document(vCard);
        form->onXmppVCard(String(from), document);
        ASSERT_TRUE(testsupport::waitFor([&] { return !form->savingPhotos(); }));
        queue.runPending();
    }

    TempDataFolder folder{{"avatars", "image_cache", "images", "config"}};
    const Photo red{qRgb(200, 0, 0)};
    const Photo blue{qRgb(0, 0, 200)};
};

TEST_F(MainFormAvatarsTest, ContactsPhotoIsStoredAndTheAdvertisedHashRememberedOrForgotten) {
    AvatarStore& store = AvatarStore::instance();
    struct Case {
        const char16_t* jid;
        bool advertisedDiffers;
    } cases[] = {{u"bob@example.test", true}, {u"carol@example.test", false}};
    for (const Case& c : cases) {
        const String jid(c.jid);
        const String advertised = c.advertisedDiffers ? blue.hash : red.hash;
        form->vcardHashes_[jid] = advertised;
        store.fetchedVCardPhotos()[jid] = String(u"0000000000000000000000000000000000000000");
        deliver(c.jid, vCardWith("Someone", &red));

        EXPECT_EQ(store.getAvatarHash(jid), red.hash);
        EXPECT_TRUE(folder.exists("avatars/" + red.hash.toUtf8() + ".origin"));
        EXPECT_FALSE(form->vcardHashes_.count(jid));
        if (c.advertisedDiffers) {
            // The same advertisement asks no more.
            EXPECT_TRUE(store.isVCardPhotoFetched(jid, blue.hash));
        } else {
            EXPECT_FALSE(store.fetchedVCardPhotos().count(jid));
        }
    }
    EXPECT_EQ(connection.sent, std::vector<std::string>{}) << "no own presence for others' vCards";
    EXPECT_EQ(form->ownFullName(), String());
}

// A 4096 x 4096 photo is stored scaled to its squares off the connection's thread, and the vCards' events
// keep their order behind it: the small photo that came after it is the one recorded.
TEST_F(MainFormAvatarsTest, AHugePhotoIsStoredScaledAndLaterVCardsWaitTheirTurn) {
    QImage huge(4096, 4096, QImage::Format_RGB32);
    huge.fill(qRgb(0, 160, 0));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    huge.save(&buffer, "PNG");
    Photo large(qRgb(0, 160, 0));
    large.bytes = buffer.data().toStdString();
    large.hash = String::fromUtf8(
        QCryptographicHash::hash(buffer.data(), QCryptographicHash::Sha1).toHex().toStdString());

    form->onXmppVCard(u"carol@example.test", XmlDocument(vCardWith("Carol", &large)));
    form->onXmppVCard(u"bob@example.test", XmlDocument(vCardWith(nullptr, &large)));
    deliver(u"bob@example.test", vCardWith(nullptr, &blue));
    EXPECT_EQ(AvatarStore::instance().getAvatarHash(u"carol@example.test"), large.hash);
    EXPECT_EQ(AvatarStore::instance().getAvatarHash(u"bob@example.test"), blue.hash);
    for (const auto& [kind, side] : {std::pair{kAvatarSmall, 40}, {kAvatarMedium, 64}, {kAvatarLarge, 96}}) {
        const QImage square(QString::fromStdString(getAvatarPath(large.hash, kind).toUtf8()));
        EXPECT_EQ(square.size(), QSize(side, side)) << kind;
        EXPECT_EQ(square.pixel(side / 2, side / 2), qRgb(0, 160, 0)) << kind;
    }
}

TEST_F(MainFormAvatarsTest, NewPhotoReplacesTheRecordedOne) {
    deliver(u"bob@example.test", vCardWith(nullptr, &red));
    deliver(u"bob@example.test/phone", vCardWith(nullptr, &blue));
    EXPECT_EQ(AvatarStore::instance().getAvatarHash(u"bob@example.test"), blue.hash);
}

TEST_F(MainFormAvatarsTest, VCardWithoutPhotoOrAnErrorLeavesTheRequestStanding) {
    form->vcardHashes_[u"bob@example.test"] = red.hash;
    deliver(u"bob@example.test", vCardWith("Bob", nullptr));
    const XmlDocument error(String(u"<error type='cancel'><item-not-found/></error>"));
    form->onXmppVCardError(u"bob@example.test", error);
    queue.drain();
    EXPECT_EQ(form->vcardHashes_.at(u"bob@example.test"), red.hash);
    EXPECT_EQ(AvatarStore::instance().getAvatarHash(u"bob@example.test"), String());
}

// A photo that is refused ends only its own request: the same advertisement asks no more, and the contact's
// next photo is asked for and stored.
TEST_F(MainFormAvatarsTest, ARefusedPhotoStopsOnlyThatPicture) {
    const String jid(u"bob@example.test");
    // A whole PNG of 68 bytes whose header declares 16384 x 16384 pixels: refused before it is decoded.
    Photo huge(qRgb(0, 0, 0));
    huge.bytes = std::string(
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x40\x00\x00\x00\x40\x00\x08"
        "\x02\x00\x00\x00\x26\xaa\x87\xd3\x00"
        "\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63\x60\x80\x01\x00\x00\x0a\x00\x01\x7f\x80\x74\x5e\x00\x00\x00"
        "\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
        68);
    huge.hash = String::fromUtf8(
        QCryptographicHash::hash(QByteArray::fromStdString(huge.bytes), QCryptographicHash::Sha1)
            .toHex()
            .toStdString());
    RosterElementContainer bob = element(u"bob@example.test", u"Bob");
    const auto advertise = [&](const String& hash) {
        bob->photoHash = hash;
        form->requestVCardIfNeeded(bob.get());
    };

    advertise(huge.hash);
    ASSERT_EQ(form->vcardHashes_.at(jid), huge.hash);
    deliver(u"bob@example.test/phone", vCardWith("Bob", &huge));
    EXPECT_EQ(AvatarStore::instance().getAvatarHash(jid), String());
    EXPECT_FALSE(form->vcardHashes_.count(jid));
    EXPECT_TRUE(AvatarStore::instance().isVCardPhotoFetched(jid, huge.hash));
    advertise(huge.hash);
    EXPECT_FALSE(form->vcardHashes_.count(jid)) << "the refused picture is asked for again";

    advertise(red.hash);
    ASSERT_EQ(form->vcardHashes_.count(jid), 1u) << "the next photo is not asked for";
    deliver(u"bob@example.test/phone", vCardWith("Bob", &red));
    EXPECT_EQ(AvatarStore::instance().getAvatarHash(jid), red.hash);
    EXPECT_TRUE(folder.exists("image_cache/" + red.hash.toUtf8() + ".40x40.scale"));
    EXPECT_FALSE(form->vcardHashes_.count(jid));
}

TEST_F(MainFormAvatarsTest, RoomsAndTheirOccupantsAreRefreshedButStoreNoHash) {
    joinedRoom = u"lounge@rooms.example.test";
    form->commandHooks().findContact = [this](const String& jid) -> RosterElement* {
        static RosterElementContainer occupant = element(u"lounge@rooms.example.test/Ann", u"Ann");
        log.push_back("find " + jid.toUtf8());
        return occupant.get();
    };
    form->vcardHashes_[u"lounge@rooms.example.test/Ann"] = blue.hash;
    deliver(u"lounge@rooms.example.test/Ann", vCardWith("Ann", &red));
    EXPECT_EQ(log, (std::vector<std::string>{"find lounge@rooms.example.test/Ann",
                                             "refresh lounge@rooms.example.test/Ann"}));
    EXPECT_EQ(AvatarStore::instance().getAvatarHash(u"lounge@rooms.example.test"), String());
    EXPECT_TRUE(form->vcardHashes_.count(u"lounge@rooms.example.test/Ann"));
}

TEST_F(MainFormAvatarsTest, OwnVCardIsSavedAdvertisedAndNamesThePanel) {
    struct Case {
        const char16_t* from;
        const char* fullName;
        const Photo* photo;
        const char* panelName;
    } cases[] = {
        {u"alice@example.test", "Alice Liddell", &red, "Alice Liddell"},
        // An answer without "from" is the own vCard too; without FN the panel shows the bare JID.
        {u"", nullptr, &blue, "alice@example.test"},
        // Without a photo the advertised hash is withdrawn.
        {u"alice@example.test/other", "Alice", nullptr, "Alice"},
    };
    for (const Case& c : cases) {
        log.clear();
        form->vcardHashes_[u"alice@example.test"] = red.hash;
        const String vCard = vCardWith(c.fullName, c.photo);
        deliver(c.from, vCard);
        EXPECT_EQ(folder.read("config/vcard.txt"), vCard.toUtf8());
        EXPECT_FALSE(folder.exists("config/vcard.tmp"));
        const std::string hash = c.photo != nullptr ? c.photo->hash.toUtf8() : "";
        EXPECT_EQ(log, std::vector<std::string>{"photo hash " + hash});
        EXPECT_FALSE(form->vcardHashes_.count(u"alice@example.test"));
        EXPECT_EQ(form->ownFullName(), c.fullName != nullptr ? String::fromUtf8(c.fullName) : String());
        EXPECT_EQ(window->panel.state.name.toUtf8(), c.panelName);
    }
}

}  // namespace
