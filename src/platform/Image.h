#pragma once

#include "base/String.h"

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quorvalen {

/// A picture held as 32-bit ARGB pixels, with its width and height (fixed when it is made) and up to nine
/// slice parts (four corners, four edges, the centre; each an Image owned by this one) cut by
/// `makeNineSlice`, plus the insets used to cut them. A null pointer means "no picture".
///
/// Thread: an Image may be made, cut and saved on any thread, one thread at a time (no GUI objects are
/// involved). Ownership: factories return a new Image owned by the caller; parts belong to their Image.
class Image {
public:
    enum Part { TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom, BottomRight, PartCount };

    /// Takes a copy of the picture converted to 32-bit ARGB.
    explicit Image(const QImage& picture);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    /// Decodes the resource of that type and id (PNG, JPEG, GIF, BMP, ICO...); null when the resource is
    /// missing or empty or does not decode.
    static std::unique_ptr<Image> fromResource(const String& type, int id);
    /// Decodes the file, whatever its name says its format is; null when it cannot be read or decoded.
    static std::unique_ptr<Image> fromFile(const String& path);
    /// Decodes a picture held in memory (a CAPTCHA of a form, a downloaded picture) by its content; null
    /// when the bytes are empty or no picture. The bytes are not kept.
    static std::unique_ptr<Image> fromMemory(std::string_view bytes);
    /// A new width x height picture, every pixel transparent (0x00000000); null when the size is not
    /// positive or memory runs out.
    static std::unique_ptr<Image> createBlank(int width, int height);

    /// A new width x height picture holding a copy of that region (pixels outside this picture are
    /// transparent); null when the size is not positive or memory runs out. This picture is unchanged.
    std::unique_ptr<Image> crop(int x, int y, int width, int height) const;

    /// Covers this picture with copies of the source laid side by side from its top-left corner; copies
    /// at the right and bottom edges are cut to what is left. The copies replace the pixels that were
    /// there (alpha included). Nothing for a null or empty source. Parts are not touched.
    void tileFrom(const Image* source);

    /// The picture encoded as PNG; empty when it cannot be encoded.
    QByteArray pngBytes() const;
    /// Saves the picture as a PNG file, replacing the file whole. 0, or -1 on failure.
    int savePng(const String& path) const;

    /// Discards earlier parts and cuts the picture into up to nine at the column xInset and the row yInset
    /// (a 20 x 10 picture cut at (10, 5) gets a 10 x 5 top-left corner). An inset of 0 or less, or one larger
    /// than the picture on its axis, counts as 0 and means no cut on that axis (the first row or column then
    /// spans the whole picture). Corners keep their natural size; the one-pixel strips next to the insets are
    /// tiled to `length` (across for the top and bottom edges, downwards for the left and right edges); the
    /// centre is the pixel at the two insets. Parts that would be empty are not made.
    void makeNineSlice(int xInset, int yInset, int length);
    void removeParts();
    /// The part, or null when it was not made.
    const Image* part(Part which) const { return parts_[which].get(); }

    int width() const { return width_; }
    int height() const { return height_; }
    int xInset() const { return xInset_; }
    int yInset() const { return yInset_; }
    /// The pixel's 0xAARRGGBB colour; false for a pixel outside the picture.
    bool pixel(int x, int y, uint32_t& argb) const;
    const QImage& bitmap() const { return bitmap_; }

private:
    QImage bitmap_;
    int width_ = 0;
    int height_ = 0;
    int xInset_ = 0;
    int yInset_ = 0;
    std::array<std::unique_ptr<Image>, PartCount> parts_;
};

/// Makes a picture that fits in width x height from the source file: when the source already fits (the
/// factor min(width / W, height / H) would not shrink it on either axis) the file is copied unchanged
/// (0, or minus the system error code of the copy); otherwise it is scaled by that factor (sizes truncated
/// to whole pixels) with smooth filtering and saved as PNG: 0, or -1 on failure (also when the source does
/// not decode or the scaled size is empty). Any thread.
int scaleImageFile(const String& source, const String& destination, int width, int height);

/// A picture file to make: the side of the square it fits in, and its path.
struct SquareFile {
    int side = 0;
    String path;
};

/// `scaleImageFile` for several squares at once, decoding the source once: its header's size is read
/// first, and its pixels are decoded already scaled to the largest square that needs them smaller (a JPEG
/// decoder scales while it decodes; other formats are decoded and scaled in one go), from which the smaller
/// squares are scaled. The files are the sizes `scaleImageFile` makes, and a square the picture already
/// fits gets a copy of the source. 0, or -1 at the first failure (also when the source does not decode);
/// files already written stay. Any thread.
int scaleImageFileToSquares(const String& source, const std::vector<SquareFile>& squares);

/// What a picture's header declares, read without decoding its pixels: the format as the decoders name it
/// ("png", "jpeg", "gif", "bmp", ...) and the size in pixels. False when no decoder recognises the bytes or
/// the header declares no size. Lets a caller refuse a picture before decoding allocates its pixels. Any
/// thread.
bool readImageHeader(std::string_view bytes, String& format, int& width, int& height);

/// -1 when the source file is missing or empty, else the result of scaleImageFile.
int scaleImageFileIfNotEmpty(const String& source, const String& destination, int width, int height);

}  // namespace quorvalen
