/*
 * Decodes pictures from resources, files and memory into 32-bit pixels, cuts and tiles them, and
 * writes them out as PNG. The three loading factories differ in where the bytes come from; each
 * sets up a reader and ends in `decoded`. The nine-part cut uses `crop` for the corners and centre
 * and `tiled` for the edges. The scaling functions work on files: they copy a source that would
 * not shrink and otherwise save through `savePng`, which encodes in memory before it touches the
 * destination.
 */
#include "Image.h"

#include "base/FileSystem.h"
#include "base/ReplacementFile.h"
#include "platform/QtText.h"
#include "platform/Resources.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

namespace quorvalen {

namespace {

/// Gives a PNG picture, which every built-in picture is, straight to Qt's own PNG reader. Left to detect
/// the format, even a named one, the reader loads every image-format plug-in (GIF, ICO, JPEG with libjpeg,
/// about 0.2 MB resident) to ask each whether it reads the bytes. Other formats are found from the
/// content. Opens the reader's file for the look at its first bytes.
void readPngDirectly(QImageReader& reader) {
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    QIODevice* device = reader.device();
    // Peeking keeps the read position at the start, so the decoder still sees the signature. Fewer
    // than 8 bytes compare unequal, and a device that does not open also falls through to
    // detection.
    if (device != nullptr && (device->isOpen() || device->open(QIODevice::ReadOnly)) &&
        device->peek(kPngSignature.size()) == kPngSignature) {
        // With detection off, the named format is the only one tried: damaged data behind a PNG
        // signature fails and is not offered to other decoders.
        reader.setDecideFormatFromContent(false);
        reader.setAutoDetectImageFormat(false);
        reader.setFormat("png");
        return;
    }
    reader.setDecideFormatFromContent(true);
}

std::unique_ptr<Image> decoded(QImageReader& reader) {
    readPngDirectly(reader);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return nullptr;
    }
    // The constructor's conversion can run out of memory, so the result is checked again. The move
    // is spelled out because an operand of ?: is not moved implicitly.
    auto image = std::make_unique<Image>(picture);
    return image->bitmap().isNull() ? nullptr : std::move(image);
}

/// A width x height picture covered with copies of the strip, starting at its top-left corner.
std::unique_ptr<Image> tiled(const Image* strip, int width, int height) {
    // A size of 0 or less gives null, so an edge of length 0 is not made; a null strip leaves the
    // picture transparent.
    std::unique_ptr<Image> out = Image::createBlank(width, height);
    if (out) {
        out->tileFrom(strip);
    }
    return out;
}

}  // namespace

// The sizes come from the converted bitmap, which is declared before them and so initialised
// first; a null picture gives 0 x 0. `tileFrom` relies on this format when it treats a scan line
// as an array of QRgb.
Image::Image(const QImage& picture)
    : bitmap_(picture.convertToFormat(QImage::Format_ARGB32)),
      width_(bitmap_.width()),
      height_(bitmap_.height()) {}

Image::~Image() = default;

std::unique_ptr<Image> Image::fromResource(const String& type, int id) {
    QByteArray data;
    if (!resourceData(type, id, data)) {
        return nullptr;
    }
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    return decoded(reader);
}

std::unique_ptr<Image> Image::fromFile(const String& path) {
    QImageReader reader(toQString(path));
    return decoded(reader);
}

std::unique_ptr<Image> Image::fromMemory(std::string_view bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    // The bytes are wrapped, not copied, so they must stay valid until this returns; the decoded
    // picture has pixels of its own.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    return decoded(reader);
}

std::unique_ptr<Image> Image::createBlank(int width, int height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    QImage picture(width, height, QImage::Format_ARGB32);
    if (picture.isNull()) {
        return nullptr;
    }
    picture.fill(Qt::transparent);
    return std::make_unique<Image>(picture);
}

void Image::tileFrom(const Image* source) {
    // An empty source would make the % below divide by zero. A picture tiled with itself would
    // come out the same.
    if (source == nullptr || source == this || source->width_ <= 0 || source->height_ <= 0 ||
        bitmap_.isNull()) {
        return;
    }
    const QImage& from = source->bitmap_;
    for (int y = 0; y < height_; ++y) {
        // Indexes wrap at the source's size: a source 3 pixels wide fills a row of 5 from its
        // columns 0, 1, 2, 0, 1.
        const auto* row = reinterpret_cast<const QRgb*>(from.constScanLine(y % source->height_));
        auto* to = reinterpret_cast<QRgb*>(bitmap_.scanLine(y));
        for (int x = 0; x < width_; ++x) {
            to[x] = row[x % source->width_];
        }
    }
}

std::unique_ptr<Image> Image::crop(int x, int y, int width, int height) const {
    // QImage::copy takes a 0 x 0 rectangle to mean the whole picture, so such a size must be
    // turned away first.
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    const QImage region = bitmap_.copy(x, y, width, height);
    if (region.isNull()) {
        return nullptr;
    }
    return std::make_unique<Image>(region);
}

QByteArray Image::pngBytes() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (bitmap_.isNull() || !writer.write(bitmap_)) {
        return QByteArray();
    }
    return bytes;
}

int Image::savePng(const String& path) const {
    const QByteArray bytes = pngBytes();
    if (bytes.isEmpty()) {
        return -1;
    }
    return writeFileReplacing(
               path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), 0666) == 0
               ? 0
               : -1;
}

void Image::removeParts() {
    for (auto& part : parts_) {
        part.reset();
    }
}

void Image::makeNineSlice(int xInset, int yInset, int length) {
    // Cleared first, so that a part this cut does not make is null and not a leftover of the last
    // one.
    removeParts();
    xInset_ = xInset > 0 && xInset <= width_ ? xInset : 0;
    yInset_ = yInset > 0 && yInset <= height_ ? yInset : 0;
    // X and Y are the sizes of the first column and row; the cut lines are the pixel column X and row Y.
    const int X = xInset_ > 0 ? xInset_ : width_;
    const int Y = yInset_ > 0 ? yInset_ : height_;
    // What lies beyond the cut line, which itself takes one pixel: 20 x 10 cut at (10, 5) gives R
    // = 20 - 10 - 1 = 9 and B = 10 - 5 - 1 = 4. Without a cut X is 20, and the max turns -1 into
    // 0.
    const int R = std::max(0, width_ - X - 1);
    const int B = std::max(0, height_ - Y - 1);
    const bool hasColumn = X < width_;
    const bool hasRow = Y < height_;

    parts_[TopLeft] = crop(0, 0, X, Y);
    if (hasColumn) {
        // The temporary strip lives to the end of the full expression, so the raw pointer stays
        // good while it is tiled.
        parts_[Top] = tiled(crop(X, 0, 1, Y).get(), length, Y);
    }
    if (R > 0) {
        parts_[TopRight] = crop(X + 1, 0, R, Y);
    }
    if (hasRow) {
        parts_[Left] = tiled(crop(0, Y, X, 1).get(), X, length);
        if (hasColumn) {
            parts_[Centre] = crop(X, Y, 1, 1);
        }
        if (R > 0) {
            parts_[Right] = tiled(crop(X + 1, Y, R, 1).get(), R, length);
        }
    }
    if (B > 0) {
        parts_[BottomLeft] = crop(0, Y + 1, X, B);
        if (hasColumn) {
            parts_[Bottom] = tiled(crop(X, Y + 1, 1, B).get(), length, B);
        }
        if (R > 0) {
            parts_[BottomRight] = crop(X + 1, Y + 1, R, B);
        }
    }
}

bool Image::pixel(int x, int y, uint32_t& argb) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return false;
    }
    argb = bitmap_.pixel(x, y);
    return true;
}

int scaleImageFile(const String& source, const String& destination, int width, int height) {
    const std::unique_ptr<Image> picture = Image::fromFile(source);
    if (!picture || width <= 0 || height <= 0) {
        return -1;
    }
    // The tighter axis decides: 400 x 300 into 100 x 100 gives min(0.25, 0.33) = 0.25, so 100 x
    // 75. For a 50 x 40 source the factor is 2, and the file is copied, not enlarged.
    const float factor = std::min(static_cast<float>(width) / static_cast<float>(picture->width()),
                                  static_cast<float>(height) / static_cast<float>(picture->height()));
    const int newWidth = static_cast<int>(static_cast<float>(picture->width()) * factor);
    const int newHeight = static_cast<int>(static_cast<float>(picture->height()) * factor);
    if (newWidth >= picture->width() && newHeight >= picture->height()) {
        return copyFile(destination, source);
    }
    // A very flat picture can truncate to nothing: 800 x 4 into 100 x 100 has the factor 0.125,
    // which makes the height 0.5, then 0.
    if (newWidth <= 0 || newHeight <= 0) {
        return -1;
    }
    const QImage scaled =
        picture->bitmap().scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        return -1;
    }
    return Image(scaled).savePng(destination);
}

namespace {

/// The size a width x height picture gets to fit in side x side, as `scaleImageFile` computes it.
QSize fittedSize(int width, int height, int side) {
    const float factor = std::min(static_cast<float>(side) / static_cast<float>(width),
                                  static_cast<float>(side) / static_cast<float>(height));
    return QSize(static_cast<int>(static_cast<float>(width) * factor),
                 static_cast<int>(static_cast<float>(height) * factor));
}

}  // namespace

int scaleImageFileToSquares(const String& source, const std::vector<SquareFile>& squares) {
    QImageReader reader(toQString(source));
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return -1;
    }
    const auto fits = [&](const QSize& fitted) {
        return fitted.width() >= size.width() && fitted.height() >= size.height();
    };
    int largest = 0;
    // Checks each side before a file is written and finds the largest square that needs shrinking:
    // for 400 x 300 and sides 500, 200 and 100 that is 200, as the picture already fits in 500.
    for (const SquareFile& square : squares) {
        if (square.side <= 0) {
            return -1;
        }
        if (!fits(fittedSize(size.width(), size.height(), square.side))) {
            largest = std::max(largest, square.side);
        }
    }
    if (largest > 0) {
        const QSize target = fittedSize(size.width(), size.height(), largest);
        if (target.isEmpty()) {
            return -1;
        }
        reader.setScaledSize(target);
    }
    // Decoded also when every square gets a copy: a source that does not decode makes no picture.
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        return -1;
    }
    for (const SquareFile& square : squares) {
        const QSize fitted = fittedSize(size.width(), size.height(), square.side);
        if (fits(fitted)) {
            if (const int copied = copyFile(square.path, source); copied != 0) {
                return copied;
            }
            continue;
        }
        // A smaller square can come out empty although the largest did not: 800 x 4 gives 200 x 1
        // for side 200 but 100 x 0 for side 100.
        if (fitted.isEmpty()) {
            return -1;
        }
        // The largest shrunken square was decoded at its final size and needs no second scaling.
        const QImage scaled = fitted == decoded.size()
                                  ? decoded
                                  : decoded.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull() || Image(scaled).savePng(square.path) != 0) {
            return -1;
        }
    }
    return 0;
}

bool readImageHeader(std::string_view bytes, String& format, int& width, int& height) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        return false;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return false;
    }
    // Set only after all the checks, so a false return leaves the three outputs as they were.
    format = String::fromUtf8(reader.format().toStdString());
    width = size.width();
    height = size.height();
    return true;
}

int scaleImageFileIfNotEmpty(const String& source, const String& destination, int width, int height) {
    if (fileSize(source) <= 0) {
        return -1;
    }
    return scaleImageFile(source, destination, width, height);
}

}  // namespace quorvalen
