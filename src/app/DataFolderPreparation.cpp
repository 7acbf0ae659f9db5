#include "DataFolderPreparation.h"

#include "base/DataFolders.h"
#include "base/FileSystem.h"
#include "base/ReplacementFile.h"
#include "platform/DataFolder.h"
#include "platform/Image.h"
#include "platform/Resources.h"
#include "platform/XdgFolders.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace quorvalen {

namespace {

struct DefaultFile {
    const char* name;
    int resource;
};

bool hasContent(const String& path) {
    return fileSize(path) > 0;
}

/// Pictures are decoded and saved again rather than copied, so a damaged resource shows up at the first
/// start instead of as a broken picture later.
int writePicture(const String& path, const String& type, int resource, int codeBase) {
    if (hasContent(path)) {
        return 0;
    }
    std::unique_ptr<Image> picture = Image::fromResource(type, resource);
    if (!picture) {
        return codeBase - 1;
    }
    return picture->savePng(path) == 0 ? 0 : codeBase - 2;
}

String makerFolder(const String& userData) {
    return userData + "/Halvermoss";
}

}  // namespace

int writeDefaultImages() {
    static const DefaultFile pictures[] = {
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
    static const DefaultFile sounds[] = {
        {"incoming_call.wav", 309}, {"message.wav", 310}, {"ringing_tones.wav", 311}};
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
    static const DefaultFile lists[] = {
        {"conferences.txt", 302}, {"dest.txt", 303}, {"sip.txt", 305}, {"url.txt", 306}, {"ip.txt", 304}};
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
    if ((code = writeDefaultImages()) != 0) {
        return code - 200;
    }
    if ((code = writeDefaultSounds()) != 0) {
        return code - 400;
    }
    if ((code = writeDefaultLists()) != 0) {
        return code - 500;
    }
    if ((code = writeDefaultSmileys()) != 0) {
        return code - 600;
    }
    return 0;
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
