#include "SmileyTable.h"

#include "base/DataFolders.h"
#include "base/DecimalText.h"
#include "base/FileInputStream.h"
#include "base/FileSystem.h"
#include "base/HexText.h"
#include "base/ReplacementFile.h"
#include "base/Sha1.h"
#include "base/TextReader.h"
#include "base/TextUtils.h"
#include "platform/Image.h"

#include <algorithm>

namespace quorvalen {

namespace {

/// SHA-1 of a file's bytes in hex; "" when it cannot be read.
String fileDigest(const String& path) {
    FileInputStream file;
    if (file.open(path) != 0) {
        return String();
    }
    Sha1Context context;
    char buffer[65536];
    for (int n; (n = file.read(buffer, 0, sizeof buffer)) != 0;) {
        if (n < 0 || !sha1Input(context, buffer, static_cast<std::size_t>(n))) {
            return String();
        }
    }
    unsigned char digest[20];
    return sha1Result(context, digest) ? hexString(digest, 20) : String();
}

/// Whole text of a small file; "" when it cannot be read.
String fileText(const String& path) {
    TextReader reader(64);
    String line;
    return reader.open(path) == 0 && reader.readLine(line) ? line : String();
}

/// The largest cell size from min(W, H, 10) upward that divides both sides of the picture and still gives a
/// cell to every smiley; fallback when none does.
int fittingCellSize(int width, int height, int smileys, int fallback) {
    const int shorter = std::min(width, height);
    int size = fallback;
    for (int i = std::min(shorter, 10); i >= 1 && i <= shorter; ++i) {
        if (width % i != 0 || height % i != 0) {
            continue;
        }
        if (static_cast<long long>(width / i) * (height / i) < smileys) {
            break;
        }
        size = i;
    }
    return size;
}

}  // namespace

SmileyTable::SmileyTable() = default;
SmileyTable::~SmileyTable() = default;

void SmileyTable::loadSmileys() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    if (smilesFolder().isEmpty()) {
        return;  // no data folder yet: never read names relative to the working directory
    }

    const String textPath = smilesFolder() + String(u"smiles.txt");
    const String picturePath = smilesFolder() + String(u"smiles.png");
    Vector<String> lines;
    TextReader reader(1024);
    if (reader.open(textPath) == 0) {
        for (String line; reader.readLine(line);) {
            if (!line.isEmpty()) {
                lines.push_back(line);
            }
        }
    }
    if (lines.empty()) {
        return;
    }
    const std::unique_ptr<Image> picture = Image::fromFile(picturePath);
    if (!picture) {
        return;
    }

    const int width = picture->width();
    const int height = picture->height();
    int size = leadingInt(lines.front());
    if (size >= 1) {
        lines.removeAt(0);
    } else {
        size = fittingCellSize(width, height, lines.count(), size);
    }
    // A size the picture cannot hold once would leave no cell to cut (and no column to count).
    if (size < 1 || size > width || size > height) {
        return;
    }
    cellSize_ = size;

    // The cut files belong to the picture, the text and the cell size they were cut with. Creation times
    // cannot tell (many Linux file systems do not record them, and a copied set keeps old times), so the
    // contents are recorded beside the cut files.
    const String stampPath = imageCacheFolder() + String(u"smiles.stamp");
    const String stamp = fileDigest(picturePath) + String(u" ") + fileDigest(textPath) + String(u" ") + size;
    const bool cutAll = fileText(stampPath) != stamp;

    // The cut files go to disk together, for the price of two flushes instead of two a file: the first chat
    // window cuts some eighty of them on the UI thread, which a busy disk held for many seconds. Until the
    // batch places them, the cells cut here are shown from memory.
    ReplacementBatch batch;
    const int columns = width / size;
    for (int n = 0; n < lines.count(); ++n) {
        const String path = imageCacheFolder() + String(u"smile_") + n + String(u".png");
        paths_.push_back(path);
        std::unique_ptr<Image> cell;
        if (cutAll || fileSize(path) <= 0) {
            const int x = (n % columns) * size;
            const int y = (n / columns) * size;
            if (y + size <= height) {
                cell = picture->crop(x, y, size, size);
                if (cell) {
                    cell->savePng(path);
                }
            } else if (cutAll) {
                deleteFile(path);  // no cell for it in this picture: never show one cut from an older set
            }
        }
        bool first = true;
        for (const String& piece : splitString(lines[static_cast<std::size_t>(n)], String(u"\t"))) {
            const String code = piece.trim();
            if (code.isEmpty()) {
                continue;
            }
            codes_[code] = n;
            if (first) {
                mainCodes_[n] = code;
                first = false;
            }
        }
        images_.push_back(cell ? std::move(cell) : Image::fromFile(path));
    }
    codeList_ = mapKeys(codes_);
    if (cutAll) {
        // Placed after the cut files: a stamp never stands for cells that are not on disk.
        writeFileReplacing(stampPath, stamp.toUtf8(), 0666);
    }
    batch.finish();
}

void SmileyTable::ensureLoaded() {
    if (!loaded_) {
        loadSmileys();
    }
}

String SmileyTable::getSmileyCode(int n) {
    ensureLoaded();
    const auto found = mainCodes_.find(n);
    return found != mainCodes_.end() ? found->second : String();
}

String SmileyTable::getSmileyPath(int n) {
    ensureLoaded();
    return n >= 0 && n < paths_.count() ? paths_[static_cast<std::size_t>(n)] : String();
}

int SmileyTable::findFirstSmiley(const String& text, int& index, String& code) {
    return findFirstSmiley(text, index, code, nullptr);
}

int SmileyTable::findFirstSmiley(const String& text, int& index, String& code,
                                 const std::function<bool(int, const String&)>& accept) {
    ensureLoaded();
    index = -1;
    code = String();
    int best = -1;
    for (const String& candidate : codeList_) {
        int at = text.indexOf(candidate);
        // Refused occurrences are passed over, but never beyond the best start found so far.
        while (accept && at >= 0 && (best < 0 || at <= best) && !accept(at, candidate)) {
            at = text.indexOf(candidate, at + 1);
        }
        if (at >= 0 && (best < 0 || at < best || (at == best && candidate.length() > code.length()))) {
            best = at;
            index = codes_[candidate];
            code = candidate;
        }
    }
    return best;
}

int SmileyTable::count() {
    ensureLoaded();
    return paths_.count();
}

int SmileyTable::cellSize() {
    ensureLoaded();
    return cellSize_;
}

Image* SmileyTable::image(int n) {
    ensureLoaded();
    return n >= 0 && n < static_cast<int>(images_.size()) ? images_[static_cast<std::size_t>(n)].get()
                                                          : nullptr;
}

SmileyTable& SmileyTable::instance() {
    static SmileyTable table;
    return table;
}

void loadSmileys() {
    SmileyTable::instance().loadSmileys();
}

String getSmileyCode(int n) {
    return SmileyTable::instance().getSmileyCode(n);
}

String getSmileyPath(int n) {
    return SmileyTable::instance().getSmileyPath(n);
}

int findFirstSmiley(const String& text, int& index, String& code) {
    return SmileyTable::instance().findFirstSmiley(text, index, code);
}

}  // namespace quorvalen
