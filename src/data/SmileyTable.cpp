#include "SmileyTable.h"

#include "base/DataFolders.h"
#include "base/DebugOutput.h"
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
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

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

/// The tables that exist, oldest first.
std::vector<const SmileyTable*>& liveTables() {
    static std::vector<const SmileyTable*> tables;
    return tables;
}

/// Writes the PNG of a cell through a ReplacementFile. 0, or minus the system error (-EINVAL when the cell
/// does not encode).
int writeCell(const Image& cell, const String& path) {
    const QByteArray png = cell.pngBytes();
    if (png.isEmpty()) {
        return -EINVAL;
    }
    return writeFileReplacing(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                              0666);
}

}  // namespace

SmileyTable::SmileyTable() {
    liveTables().push_back(this);
}

SmileyTable::~SmileyTable() {
    auto& tables = liveTables();
    tables.erase(std::remove(tables.begin(), tables.end(), this), tables.end());
}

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

    int failure = 0;  // the first cut file not placed (or the stamp not removed), and why
    String failedPath;
    if (cutAll) {
        // The stamp goes before the first cut file is replaced: a cut that fails part way leaves files of two
        // sets, which a later start of the set stamped must not take as its own. A stamp that stays keeps
        // the files it stands for as they are.
        const int removed = deleteFile(stampPath);
        if (removed != 0 && removed != -ENOENT && removed != -ENOTDIR) {  // not there, or no folder for it
            failure = removed;
            failedPath = stampPath;
        }
    }
    const bool writeCells = failure == 0;

    // The cut files go to disk together, for the price of two flushes instead of two a file: the first chat
    // window cuts some eighty of them on the UI thread, which a busy disk held for many seconds. Until the
    // batch places them, the cells cut here are shown from memory.
    std::optional<ReplacementBatch> batch(std::in_place);
    std::vector<bool> cutHere;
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
                const int written = cell && writeCells ? writeCell(*cell, path) : 0;
                if (written != 0 && failure == 0) {
                    failure = written;
                    failedPath = path;
                }
            } else if (cutAll && writeCells) {
                deleteFile(path);  // no cell for it in this picture: never show one cut from an older set
            }
        }
        cutHere.push_back(cell != nullptr);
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
    std::string notPlaced;
    const int finished = batch->finish(&notPlaced);
    if (finished != 0 && failure == 0) {
        failure = finished;
        // A failed flush names no file: none of the batch was placed.
        failedPath = notPlaced.empty() ? imageCacheFolder() : String::fromUtf8(notPlaced);
    }
    batch.reset();  // the stamp must not wait in the batch: it goes to disk on its own, after the cut files

    if (failure != 0) {
        // No stamp, so the next start cuts them all again. Until then the page shows every cell cut here from
        // memory: a file not placed is missing, or an older set's.
        held_ = std::move(cutHere);
        const char* what = failedPath == stampPath ? " could not remove " : " could not place ";
        const std::string line = "SmileyTable::loadSmileys()" + std::string(what) + failedPath.toUtf8() +
                                 ": " + std::strerror(-failure);
        OutputDebugText(line.c_str());
    } else if (cutAll) {
        // Placed after the cut files: a stamp never stands for cells that are not on disk.
        const int stamped = writeFileReplacing(stampPath, stamp.toUtf8(), 0666);
        if (stamped != 0) {
            const std::string line = "SmileyTable::loadSmileys() could not place " + stampPath.toUtf8() +
                                     ": " + std::strerror(-stamped);
            OutputDebugText(line.c_str());
        }
    }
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

const Image* SmileyTable::heldImage(const String& path) {
    const auto& tables = liveTables();
    // The newest table that knows the path decides: it was loaded from the set as it is now.
    for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
        const SmileyTable& smileys = **table;
        for (std::size_t n = 0; n < smileys.paths_.size(); ++n) {
            if (smileys.paths_[n] == path) {
                const bool held = n < smileys.held_.size() && smileys.held_[n] && n < smileys.images_.size();
                return held ? smileys.images_[n].get() : nullptr;
            }
        }
    }
    return nullptr;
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
