#pragma once

#include <array>
#include <bitset>
#include <memory>

namespace quorvalen {

class Image;

/// The skin pictures (built-in PNG resources 5002 to 5173), each decoded once, when it is first asked for, and
/// handed out by resource id, so that drawing never decodes a picture twice. Twelve of them are cut into nine-slice parts when
/// they are loaded, to be stretched as button, frame and title-bar backgrounds. The built-in avatars
/// (5049-5052, 5059-5066) and 5129-5130 are not in the table: start-up writes them to files.
///
/// Ownership: the table owns its pictures for its own lifetime; callers borrow them. Nothing is reported
/// when a picture is missing or does not decode: its slot stays null.
///
/// Thread: UI thread only; no lock.
class ImageTable {
public:
    static constexpr unsigned kFirstId = 5001;
    static constexpr unsigned kLastId = 5199;

    ImageTable();
    ~ImageTable();
    ImageTable(const ImageTable&) = delete;
    ImageTable& operator=(const ImageTable&) = delete;

    /// Allocates the table; its pictures are decoded on first use (most are not needed to show the main
    /// window). Once loaded, the table stays as it is: a second call changes nothing, and pictures handed
    /// out stay valid.
    void loadImageTable();
    /// The picture of that id, loading the table first when needed and decoding the picture the first time;
    /// null for an id outside 5001-5199 (without loading anything) and for an id without a picture.
    Image* getImage(unsigned id);
    bool isLoaded() const { return slots_ != nullptr; }

    /// The table of the program.
    static ImageTable& instance();

private:
    using Slots = std::array<std::unique_ptr<Image>, kLastId - kFirstId + 1>;
    std::unique_ptr<Slots> slots_;
    /// The slots whose picture was decoded (or found missing) already.
    std::unique_ptr<std::bitset<kLastId - kFirstId + 1>> tried_;
};

/// `ImageTable::loadImageTable` of the program's table.
void loadImageTable();
/// `ImageTable::getImage` of the program's table.
Image* getImage(unsigned id);

}  // namespace quorvalen
