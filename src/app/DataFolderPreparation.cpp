#include "DataFolderPreparation.h"

#include "base/DataFolders.h"
#include "base/FileSystem.h"
#include "base/ReplacementFile.h"
#include "platform/DataFolder.h"
#include "platform/Image.h"
#include "platform/Resources.h"
#include "platform/XdgFolders.h"

#include <QByteArray>

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace quorvalen {

namespace {

/// The default files were written but could not be flushed to disk.
constexpr int kSyncFailed = -700;

struct DefaultFile {
    const char* name;
    int resource;
};

constexpr DefaultFile pictures[] = {
    {"avatar_small_blue.png", 5049},
    {"avatar_small_green.png", 5050},
    {"avatar_small_red.png", 5051},
    {"avatar_small_yellow.png", 5052},
    {"avatar_medium_blue.png", 5063},
    {"avatar_medium_green.png", 5064},
    {"avatar_medium_red.png", 5065},
    {"avatar_medium_yellow.png", 5066},
    {"avatar_large_blue.png", 5059},
    {"avatar_large_green.png", 5060},
    {"avatar_large_red.png", 5061},
    {"avatar_large_yellow.png", 5062},
    {"online.png", 5005},
    {"away.png", 5004},
    {"busy.png", 5002},
    {"offline.png", 5003},
};

constexpr DefaultFile sounds[] = {
    {"incoming_call.wav", 309}, {"message.wav", 310}, {"ringing_tones.wav", 311}};

constexpr DefaultFile lists[] = {
    {"conferences.txt", 302}, {"dest.txt", 303}, {"sip.txt", 305}, {"url.txt", 306}, {"ip.txt", 304}};

/// The step's code for a file that was written but could not be put in place: what a failed write of it
/// returns ("could not be saved"); kSyncFailed for a file not among the defaults.
int placingCode(const std::string& target) {
    const std::string name = std::filesystem::path(target).filename().string();
    const std::string folder = std::filesystem::path(target).parent_path().filename().string();
    int index = 0;
    for (const DefaultFile& picture : pictures) {
        if (folder == "images" && name == picture.name) {
            return -200 - (2 * index + 2);
        }
        ++index;
    }
    index = 0;
    for (const DefaultFile& sound : sounds) {
        if (folder == "sounds" && name == sound.name) {
            return -400 - (4 * index + 4);
        }
        ++index;
    }
    index = 0;
    for (const DefaultFile& list : lists) {
        if (folder == "config" && name == list.name) {
            return -500 - (index + 1);
        }
        ++index;
    }
    if (folder == "smiles") {
        return name == "smiles.txt" ? -601 : -603;
    }
    return kSyncFailed;
}

bool hasContent(const String& path) {
    return fileSize(path) > 0;
}

/// Pictures are decoded before they are saved, so a damaged resource shows up at the first start instead of
/// as a broken picture later. A resource that is a PNG already is saved as it is (encoding it again would
/// cost more than the rest of the start); any other is saved as PNG.
int writePicture(const String& path, const String& type, int resource, int codeBase) {
    if (hasContent(path)) {
        return 0;
    }
    std::unique_ptr<Image> picture = Image::fromResource(type, resource);
    if (!picture) {
        return codeBase - 1;
    }
    QByteArray bytes;
    if (resourceData(type, resource, bytes) && bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"))) {
        const std::string_view png(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        return writeFileReplacing(path, png, 0666) == 0 ? 0 : codeBase - 2;
    }
    return picture->savePng(path) == 0 ? 0 : codeBase - 2;
}

String makerFolder(const String& userData) {
    return userData + "/Halvermoss";
}

}  // namespace

int writeDefaultImages() {
    const String folder = imagesFolder();
    int codeBase = 0;
    for (const DefaultFile& picture : pictures) {
        const int code = writePicture(folder + picture.name, "PNG", picture.resource, codeBase);
        if (code != 0) {
            return code;
        }
        codeBase -= 2;
    }
    return 0;
}

int writeDefaultSounds() {
    const String folder = soundsFolder();
    int codeBase = 0;
    for (const DefaultFile& sound : sounds) {
        const String path = folder + sound.name;
        if (!hasContent(path)) {
            // The resource is read whole before the file is made, so the "could not copy" step cannot
            // fail on its own here.
            switch (saveResourceToFile(sound.resource, path, "WAVE")) {
                case 0:
                    break;
                case -1:
                    return codeBase - 1;
                case -2:
                    return codeBase - 3;
                default:
                    return codeBase - 4;
            }
        }
        codeBase -= 4;
    }
    return 0;
}

int writeDefaultLists() {
    const String folder = configFolder();
    int code = -1;
    for (const DefaultFile& list : lists) {
        const String path = folder + list.name;
        // The resources hold their text as UTF-8 already, so the bytes are written unchanged.
        if (!hasContent(path) && saveResourceToFile(list.resource, path, "CONFIG") != 0) {
            return code;
        }
        --code;
    }
    return 0;
}

int writeDefaultSmileys() {
    const String folder = smilesFolder();
    const String list = folder + "smiles.txt";
    if (!hasContent(list) && saveResourceToFile(308, list, "SMILES") != 0) {
        return -1;
    }
    return writePicture(folder + "smiles.png", "SMILES", 307, -1);
}

int prepareDataFolder() {
    int code = createFolders();
    if (code != 0) {
        return code - 100;
    }
    // A first start writes some two dozen files: they are flushed to disk together, not one by one, and
    // each still appears only whole. Files written before a failing step are kept, as without the batch.
    ReplacementBatch batch;
    if ((code = writeDefaultImages()) != 0) {
        code -= 200;
    } else if ((code = writeDefaultSounds()) != 0) {
        code -= 400;
    } else if ((code = writeDefaultLists()) != 0) {
        code -= 500;
    } else if ((code = writeDefaultSmileys()) != 0) {
        code -= 600;
    }
    std::string notPlaced;
    if (batch.finish(&notPlaced) != 0 && code == 0) {
        code = notPlaced.empty() ? kSyncFailed : placingCode(notPlaced);
    }
    return code;
}

int removeStaleTemporaryFiles() {
    int removed = 0;
    for (const String& folder :
         {dataFolder(), configFolder(), historyFolder(), avatarsFolder(), langsFolder(), smilesFolder(),
          soundsFolder(), imagesFolder(), imageCacheFolder(), crashesFolder()}) {
        if (!folder.isEmpty()) {
            removed += removeStaleReplacementFiles(folder);
        }
    }
    return removed;
}

String expectedDataFolder() {
    const String userData = xdgDataHome();
    return userData.isEmpty() ? String() : makerFolder(userData) + "/Quorvalen/";
}

int deleteDataFolder() {
    const String userData = xdgDataHome();
    if (userData.isEmpty()) {
        return -1;
    }
    const String maker = makerFolder(userData);
    std::error_code error;
    // remove_all removes a symbolic link itself and never descends through one.
    std::filesystem::remove_all(std::filesystem::path((maker + "/Quorvalen").toUtf8()), error);
    if (!error) {
        // Succeeds only when no other program of the maker keeps files there.
        rmdir(maker.toUtf8().c_str());
    }
    return 0;
}

}  // namespace quorvalen
