#include "support/TestSupport.h"

#include "platform/Image.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

using namespace quorvalen;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

/// Every pixel a different colour, so a part shows which source pixels it copied.
QImage numbered(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, qRgba(x * 7, y * 11, (x + y) % 256, 255));
        }
    }
    return picture;
}

QSize sizeOf(const Image* part) {
    return part == nullptr ? QSize(0, 0) : QSize(part->width(), part->height());
}

uint32_t pixelOf(const Image& image, int x, int y) {
    uint32_t colour = 0;
    EXPECT_TRUE(image.pixel(x, y, colour)) << x << "," << y;
    return colour;
}

TEST(ImageTest, NineSliceMakesThePartsOfEachShape) {
    struct Case {
        int width, height, xInset, yInset, length;
        int xKept, yKept;
        QSize parts[Image::PartCount];  // TopLeft, Top, TopRight, Left, Centre, Right, BottomLeft, Bottom,
                                        // BottomRight
    };
    const QSize none(0, 0);
    const Case cases[] = {
        {20,
         10,
         10,
         5,
         100,
         10,
         5,
         {{10, 5}, {100, 5}, {9, 5}, {10, 100}, {1, 1}, {9, 100}, {10, 4}, {100, 4}, {9, 4}}},
        // The button and frame pictures of the image table.
        {23,
         23,
         11,
         11,
         1024,
         11,
         11,
         {{11, 11}, {1024, 11}, {11, 11}, {11, 1024}, {1, 1}, {11, 1024}, {11, 11}, {1024, 11}, {11, 11}}},
        {35, 35, 17, 0, 1024, 17, 0, {{17, 35}, {1024, 35}, {17, 35}, none, none, none, none, none, none}},
        // No cut on either axis: the first part is the whole picture.
        {10, 10, 0, 0, 50, 0, 0, {{10, 10}, none, none, none, none, none, none, none, none}},
        // Insets past the picture count as 0; negative ones too.
        {10, 10, -3, 11, 50, 0, 0, {{10, 10}, none, none, none, none, none, none, none, none}},
        {10, 10, 5, 11, 50, 5, 0, {{5, 10}, {50, 10}, {4, 10}, none, none, none, none, none, none}},
        // A cut on the last column leaves nothing to its right.
        {10, 10, 9, 5, 50, 9, 5, {{9, 5}, {50, 5}, none, {9, 50}, {1, 1}, none, {9, 4}, {50, 4}, none}},
        // An inset equal to the size is kept: the first column is the whole width, the row strip spans it.
        {10, 10, 10, 5, 50, 10, 5, {{10, 5}, none, none, {10, 50}, none, none, {10, 4}, none, none}},
    };
    for (const Case& c : cases) {
        Image image(numbered(c.width, c.height));
        image.makeNineSlice(c.xInset, c.yInset, c.length);
        EXPECT_EQ(image.xInset(), c.xKept)
            << c.width << "x" << c.height << " " << c.xInset << "," << c.yInset;
        EXPECT_EQ(image.yInset(), c.yKept)
            << c.width << "x" << c.height << " " << c.xInset << "," << c.yInset;
        for (int p = 0; p < Image::PartCount; ++p) {
            EXPECT_EQ(sizeOf(image.part(static_cast<Image::Part>(p))), c.parts[p])
                << c.width << "x" << c.height << " " << c.xInset << "," << c.yInset << " part " << p;
        }
    }
}

TEST(ImageTest, NineSlicePartsHoldTheRightPixels) {
    Image image(numbered(20, 10));
    image.makeNineSlice(10, 5, 100);
    image.makeNineSlice(10, 5, 100);  // again: the earlier parts are replaced, not added to
    const Image& source = image;
    // Strips repeat the pixel column or row next to the insets.
    for (int i : {0, 37, 99}) {
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(pixelOf(*image.part(Image::Top), i, j), pixelOf(source, 10, j));
        }
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(pixelOf(*image.part(Image::Bottom), i, j), pixelOf(source, 10, 6 + j));
        }
        EXPECT_EQ(pixelOf(*image.part(Image::Left), 3, i), pixelOf(source, 3, 5));
        EXPECT_EQ(pixelOf(*image.part(Image::Right), 8, i), pixelOf(source, 19, 5));
    }
    EXPECT_EQ(pixelOf(*image.part(Image::Centre), 0, 0), pixelOf(source, 10, 5));
    EXPECT_EQ(pixelOf(*image.part(Image::TopRight), 0, 0), pixelOf(source, 11, 0));
    EXPECT_EQ(pixelOf(*image.part(Image::BottomLeft), 9, 3), pixelOf(source, 9, 9));
    EXPECT_EQ(pixelOf(*image.part(Image::BottomRight), 8, 3), pixelOf(source, 19, 9));

    image.removeParts();
    EXPECT_EQ(image.part(Image::TopLeft), nullptr);
}

TEST(ImageTest, CropCopiesTheRegionAndLeavesTheSource) {
    Image image(numbered(8, 6));
    const std::unique_ptr<Image> inner = image.crop(2, 1, 3, 4);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(sizeOf(inner.get()), QSize(3, 4));
    EXPECT_EQ(pixelOf(*inner, 0, 0), pixelOf(image, 2, 1));
    EXPECT_EQ(pixelOf(*inner, 2, 3), pixelOf(image, 4, 4));
    EXPECT_EQ(sizeOf(&image), QSize(8, 6));

    const std::unique_ptr<Image> past = image.crop(6, 4, 4, 4);
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(pixelOf(*past, 1, 1), pixelOf(image, 7, 5));
    EXPECT_EQ(pixelOf(*past, 3, 3), 0u);

    EXPECT_EQ(image.crop(0, 0, 0, 4), nullptr);
    EXPECT_EQ(image.crop(0, 0, 4, -1), nullptr);
    uint32_t colour = 0;
    EXPECT_FALSE(image.pixel(8, 0, colour));
    EXPECT_FALSE(image.pixel(0, -1, colour));
}

TEST(ImageTest, ResourceAndFileRoundTripKeepsEveryPixel) {
    const std::unique_ptr<Image> picture = Image::fromResource(String("PNG"), 5002);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(sizeOf(picture.get()), QSize(3, 2));
    const uint32_t expected[2][3] = {{0xFFFF0000, 0xFF00FF00, 0x00000000},
                                     {0xFF0000FF, 0x80FFFFFF, 0xFF000000}};
    TempDir dir;
    const String saved = String::fromUtf8(dir.file("copy.png"));
    ASSERT_EQ(picture->savePng(saved), 0);
    const std::unique_ptr<Image> back = Image::fromFile(saved);
    ASSERT_NE(back, nullptr);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(pixelOf(*picture, x, y), expected[y][x]) << x << "," << y;
            EXPECT_EQ(pixelOf(*back, x, y), expected[y][x]) << x << "," << y;
        }
    }
    EXPECT_EQ(picture->savePng(String::fromUtf8(dir.file("missing/copy.png"))), -1);
}

TEST(ImageTest, FactoriesReturnNullForWhatIsNoPicture) {
    TempDir dir;
    testsupport::writeFile(dir.file("text.png"), "not a picture");
    EXPECT_EQ(Image::fromFile(String::fromUtf8(dir.file("text.png"))), nullptr);
    EXPECT_EQ(Image::fromFile(String::fromUtf8(dir.file("missing.png"))), nullptr);
    EXPECT_EQ(Image::fromResource(String("PNG"), 5001), nullptr);
    EXPECT_EQ(Image::fromResource(String("EMPTY"), 1), nullptr);
    EXPECT_EQ(Image::fromResource(String("CONFIG"), 304), nullptr);

    // The format comes from the contents, not the name: received photos are stored as ".origin".
    ASSERT_TRUE(numbered(4, 3).save(QString::fromStdString(dir.file("photo.origin")), "JPG"));
    const std::unique_ptr<Image> photo = Image::fromFile(String::fromUtf8(dir.file("photo.origin")));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(sizeOf(photo.get()), QSize(4, 3));
}

TEST(ImageTest, MemoryBytesDecodeByTheirContent) {
    TempDir dir;
    ASSERT_TRUE(numbered(5, 4).save(QString::fromStdString(dir.file("captcha")), "PNG"));
    const std::string png = readFile(dir.file("captcha"));
    const std::unique_ptr<Image> picture = Image::fromMemory(png);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(sizeOf(picture.get()), QSize(5, 4));
    EXPECT_EQ(pixelOf(*picture, 4, 3), numbered(5, 4).pixel(4, 3));

    EXPECT_EQ(Image::fromMemory("not a picture"), nullptr);
    EXPECT_EQ(Image::fromMemory(std::string_view()), nullptr);
    EXPECT_EQ(Image::fromMemory(std::string_view(png).substr(0, 40)), nullptr);  // cut short
}

// PNG pictures go straight to Qt's PNG reader, other formats through the plug-ins that find them: each
// decodes from a file whose name says another format and from memory, and a PNG keeps its pixels.
TEST(ImageTest, EveryFormatDecodesByItsContentFromFileAndFromMemory) {
    TempDir dir;
    for (const char* format : {"PNG", "JPG", "BMP"}) {
        SCOPED_TRACE(format);
        const std::string path = dir.file(std::string(format) == "PNG" ? "picture.jpg" : "picture.png");
        ASSERT_TRUE(numbered(6, 5).save(QString::fromStdString(path), format));
        const std::unique_ptr<Image> fromFile = Image::fromFile(String::fromUtf8(path));
        const std::unique_ptr<Image> fromMemory = Image::fromMemory(readFile(path));
        ASSERT_NE(fromFile, nullptr);
        ASSERT_NE(fromMemory, nullptr);
        EXPECT_EQ(sizeOf(fromFile.get()), QSize(6, 5));
        EXPECT_EQ(sizeOf(fromMemory.get()), QSize(6, 5));
        if (std::string(format) == "PNG") {
            EXPECT_EQ(pixelOf(*fromFile, 5, 4), numbered(6, 5).pixel(5, 4));
        }
    }
}

TEST(ImageTest, BlankPicturesAreTransparentAndTilingCutsTheLastCopies) {
    const std::unique_ptr<Image> blank = Image::createBlank(8, 5);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(sizeOf(blank.get()), QSize(8, 5));
    EXPECT_EQ(pixelOf(*blank, 7, 4), 0u);
    EXPECT_EQ(Image::createBlank(0, 5), nullptr);
    EXPECT_EQ(Image::createBlank(5, -1), nullptr);

    // A 3 x 2 source over 8 x 5: two whole copies and a third cut to 2 columns across; two whole rows and
    // a third cut to 1 row down.
    const Image source(numbered(3, 2));
    blank->tileFrom(&source);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pixelOf(*blank, x, y), pixelOf(source, x % 3, y % 2)) << x << "," << y;
        }
    }
    blank->tileFrom(nullptr);
    EXPECT_EQ(pixelOf(*blank, 7, 4), pixelOf(source, 1, 0));
}

TEST(ImageTest, ScaleImageFileShrinksToFitOrCopiesUnchanged) {
    TempDir dir;
    auto file = [&](const std::string& name) { return String::fromUtf8(dir.file(name)); };
    QImage halves(200, 100, QImage::Format_ARGB32);
    halves.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 100; ++y) {
        for (int x = 100; x < 200; ++x) {
            halves.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    ASSERT_TRUE(halves.save(QString::fromStdString(dir.file("wide.origin")), "PNG"));
    ASSERT_EQ(scaleImageFile(file("wide.origin"), file("wide.scale"), 64, 64), 0);
    const std::unique_ptr<Image> scaled = Image::fromFile(file("wide.scale"));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(sizeOf(scaled.get()), QSize(64, 32));
    EXPECT_EQ(pixelOf(*scaled, 8, 16), 0xFFFF0000u);
    EXPECT_EQ(pixelOf(*scaled, 56, 16), 0xFF0000FFu);
    EXPECT_EQ(readFile(dir.file("wide.scale")).substr(1, 3), "PNG");

    // A picture that already fits is copied byte for byte, whatever its format.
    ASSERT_TRUE(numbered(50, 50).save(QString::fromStdString(dir.file("small.origin")), "JPG"));
    EXPECT_EQ(scaleImageFile(file("small.origin"), file("small.scale"), 96, 96), 0);
    EXPECT_EQ(readFile(dir.file("small.scale")), readFile(dir.file("small.origin")));

    // Too thin to keep a row, missing, undecodable or empty sources fail.
    ASSERT_TRUE(numbered(1000, 1).save(QString::fromStdString(dir.file("thin.png")), "PNG"));
    EXPECT_EQ(scaleImageFile(file("thin.png"), file("thin.scale"), 64, 64), -1);
    EXPECT_EQ(scaleImageFile(file("missing"), file("x.scale"), 64, 64), -1);
    testsupport::writeFile(dir.file("junk.origin"), "junk");
    EXPECT_EQ(scaleImageFile(file("junk.origin"), file("x.scale"), 64, 64), -1);
    testsupport::writeFile(dir.file("empty.origin"), "");
    EXPECT_EQ(scaleImageFileIfNotEmpty(file("empty.origin"), file("x.scale"), 64, 64), -1);
    EXPECT_EQ(scaleImageFileIfNotEmpty(file("missing"), file("x.scale"), 64, 64), -1);
    EXPECT_EQ(scaleImageFileIfNotEmpty(file("wide.origin"), file("again.scale"), 64, 64), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.scale")));
}

// The squares of one source from one decoding: each the size scaleImageFile makes, with the same colours,
// a copy where the picture already fits; sources that do not decode or are too thin make nothing usable.
TEST(ImageTest, ScaleImageFileToSquaresDecodesOnceForEverySquare) {
    TempDir dir;
    auto file = [&](const std::string& name) { return String::fromUtf8(dir.file(name)); };
    QImage halves(4096, 2048, QImage::Format_RGB32);
    halves.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 2048; ++y) {
        for (int x = 2048; x < 4096; ++x) {
            halves.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    ASSERT_TRUE(halves.save(QString::fromStdString(dir.file("wide.origin")), "PNG"));
    ASSERT_TRUE(numbered(50, 50).save(QString::fromStdString(dir.file("small.origin")), "PNG"));
    const std::vector<SquareFile> wide = {{40, file("w40")}, {64, file("w64")}, {96, file("w96")}};
    ASSERT_EQ(scaleImageFileToSquares(file("wide.origin"), wide), 0);
    for (const auto& [side, path] : wide) {
        const std::unique_ptr<Image> scaled = Image::fromFile(path);
        ASSERT_NE(scaled, nullptr) << side;
        EXPECT_EQ(sizeOf(scaled.get()), QSize(side, side / 2));
        EXPECT_EQ(pixelOf(*scaled, side / 8, side / 4), 0xFFFF0000u) << side;
        EXPECT_EQ(pixelOf(*scaled, side - side / 8, side / 4), 0xFF0000FFu) << side;
    }

    // 50 x 50 fits 64 and 96 (copies of the file) but not 40.
    ASSERT_EQ(scaleImageFileToSquares(file("small.origin"),
                                      {{40, file("s40")}, {64, file("s64")}, {96, file("s96")}}),
              0);
    EXPECT_EQ(sizeOf(Image::fromFile(file("s40")).get()), QSize(40, 40));
    EXPECT_EQ(readFile(dir.file("s64")), readFile(dir.file("small.origin")));
    EXPECT_EQ(readFile(dir.file("s96")), readFile(dir.file("small.origin")));

    ASSERT_TRUE(numbered(1000, 1).save(QString::fromStdString(dir.file("thin.png")), "PNG"));
    testsupport::writeFile(dir.file("junk.origin"), "junk");
    std::string cut = readFile(dir.file("small.origin"));
    testsupport::writeFile(dir.file("cut.origin"), cut.substr(0, cut.size() / 2));
    for (const char* source : {"thin.png", "junk.origin", "missing", "cut.origin"}) {
        EXPECT_EQ(scaleImageFileToSquares(file(source), {{40, file("x40")}, {96, file("x96")}}), -1)
            << source;
    }
}

}  // namespace
