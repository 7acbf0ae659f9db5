#pragma once

#include "base/String.h"
#include "base/Vector.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quorvalen {

class Image;

/// The smiley set: text codes such as ":-)" and the small pictures shown for them. The set is user data in
/// the smiles folder: "smiles.txt" (one smiley per non-empty line, its codes separated by TABs, optionally
/// preceded by a line holding the cell size) and "smiles.png" (all pictures in a grid of square cells, row
/// by row). Each cell is cut into "smile_<n>.png" in the image cache folder so that HTML can show it by
/// path. Cutting is skipped at start when the cut files still belong to the same picture, text and cell
/// size (recorded in "smiles.stamp" there); a single missing cut file is cut again on its own.
///
/// The set is loaded once, on first use; there is no reload. A missing text or picture, or a picture in
/// which no usable cell size fits, gives an empty set and is not reported. The stamp is removed before the
/// cut files are, and written once every one is placed. A cut file that cannot be written or placed (or a
/// stamp that cannot be removed, which keeps every cut file as it is) is logged (through OutputDebugText)
/// and leaves no stamp, so that the next start cuts again; the cells cut stay in memory meanwhile, for
/// `image` and `heldImage`, since a file on disk may be missing or an older set's.
///
/// Ownership: the table owns the smiley pictures for its own lifetime; callers borrow them.
/// Thread: UI thread only; no lock.
class SmileyTable {
public:
    SmileyTable();
    ~SmileyTable();
    SmileyTable(const SmileyTable&) = delete;
    SmileyTable& operator=(const SmileyTable&) = delete;

    /// Reads the set and cuts the pictures that need it. Runs once: later calls change nothing.
    void loadSmileys();
    bool isLoaded() const { return loaded_; }

    /// The main (first) code of smiley n; "" when smiley n has no code or does not exist.
    String getSmileyCode(int n);
    /// The picture file of smiley n; "" when n is outside the set.
    String getSmileyPath(int n);
    /// The position in text of the code that starts first, the longer code winning at the same position
    /// (then the one first in code order); -1 when none occurs. index and code receive that smiley's number
    /// and the code found (-1 and "" when none).
    int findFirstSmiley(const String& text, int& index, String& code);
    /// The same, counting only the occurrences that `accept(position, code)` takes: the first occurrence
    /// of a code that it refuses does not hide a later one.
    int findFirstSmiley(const String& text, int& index, String& code,
                        const std::function<bool(int, const String&)>& accept);

    /// Number of smileys in the set.
    int count();
    /// Cell size in pixels; 0 when there is no usable set.
    int cellSize();
    /// The picture of smiley n; null when n is outside the set or its cut file could not be loaded.
    Image* image(int n);

    /// The picture to show in place of the cut file at path (as getSmileyPath gives it): the cell the newest
    /// loaded table that knows the path cut when that table could not place all it cut; null when the file
    /// is the picture, or no table knows the path. Lets a page show the smiley the set holds now whose file
    /// is missing or an older set's. Loads no set.
    static const Image* heldImage(const String& path);

    /// The table of the program.
    static SmileyTable& instance();

private:
    void ensureLoaded();

    bool loaded_ = false;
    int cellSize_ = 0;
    Vector<String> paths_;
    std::vector<std::unique_ptr<Image>> images_;
    /// By smiley: cut by this table, which could not place all it cut (so its file may be missing or old).
    std::vector<bool> held_;
    std::map<String, int> codes_;
    std::map<int, String> mainCodes_;
    Vector<String> codeList_;  // the keys of codes_, in key order
};

/// `SmileyTable::loadSmileys` of the program's table.
void loadSmileys();
/// `SmileyTable::getSmileyCode` of the program's table.
String getSmileyCode(int n);
/// `SmileyTable::getSmileyPath` of the program's table.
String getSmileyPath(int n);
/// `SmileyTable::findFirstSmiley` of the program's table.
int findFirstSmiley(const String& text, int& index, String& code);

}  // namespace quorvalen
