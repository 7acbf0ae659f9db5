/*
 * Checks the table that hands out the interface's pictures by number: which numbers have a
 * picture, at what size, and how some are cut into parts for stretching. Most tests build their
 * own ImageTable, which loads itself at the first look-up of a number inside its range. The last
 * test uses the shared instance behind the free functions, where the loaded state lasts for the
 * whole process.
 */
#include "data/ImageTable.h"
#include "platform/Image.h"
#include "platform/Resources.h"
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

namespace quorvalen {
namespace {

struct Picture {
    unsigned id;
    int width;
    int height;
};

// Every picture the interface fetches from the table, with its size.
const Picture kTablePictures[] = {
    {5002, 16, 16},  {5003, 16, 16}, {5004, 16, 16},  {5005, 16, 16}, {5006, 16, 16}, {5007, 23, 23},
    {5008, 23, 23},  {5009, 23, 23}, {5010, 16, 16},  {5011, 16, 16}, {5012, 10, 10}, {5013, 10, 10},
    {5014, 16, 16},  {5015, 16, 16}, {5017, 130, 28}, {5018, 16, 16}, {5019, 16, 16}, {5022, 16, 16},
    {5027, 16, 16},  {5028, 16, 16}, {5029, 16, 16},  {5030, 16, 16}, {5031, 35, 35}, {5032, 35, 35},
    {5033, 35, 35},  {5034, 16, 16}, {5035, 16, 16},  {5036, 35, 35}, {5037, 12, 12}, {5038, 16, 16},
    {5046, 19, 19},  {5047, 19, 19}, {5048, 19, 19},  {5053, 16, 16}, {5054, 16, 16}, {5056, 64, 64},
    {5057, 16, 16},  {5073, 16, 16}, {5074, 16, 16},  {5075, 16, 16}, {5076, 16, 16}, {5077, 16, 16},
    {5078, 4, 14},   {5079, 4, 14},  {5080, 4, 14},   {5081, 64, 64}, {5082, 4, 14},  {5083, 4, 14},
    {5090, 16, 16},  {5094, 64, 64}, {5095, 16, 16},  {5098, 62, 42}, {5099, 62, 42}, {5100, 62, 42},
    {5101, 62, 42},  {5102, 62, 42}, {5103, 62, 42},  {5104, 62, 42}, {5105, 62, 42}, {5106, 62, 42},
    {5107, 62, 42},  {5108, 62, 42}, {5109, 62, 42},  {5110, 62, 42}, {5111, 62, 42}, {5112, 186, 40},
    {5113, 186, 40}, {5114, 62, 42}, {5115, 62, 42},  {5116, 62, 42}, {5117, 62, 42}, {5118, 62, 42},
    {5119, 62, 42},  {5120, 62, 42}, {5121, 62, 42},  {5122, 62, 42}, {5123, 62, 42}, {5124, 62, 42},
    {5125, 62, 42},  {5126, 62, 42}, {5127, 62, 42},  {5131, 62, 42}, {5132, 62, 42}, {5133, 23, 23},
    {5141, 23, 23},  {5145, 16, 16}, {5150, 16, 16},  {5152, 48, 48}, {5154, 24, 24}, {5155, 24, 24},
    {5156, 16, 16},  {5157, 16, 16}, {5158, 16, 16},  {5159, 16, 16}, {5160, 26, 26}, {5161, 40, 40},
    {5162, 40, 40},  {5169, 12, 12}, {5170, 12, 12},  {5171, 12, 12}, {5172, 12, 12}, {5173, 12, 12},
};

// The built-in avatars: resources that start-up writes to files, never table entries.
const Picture kAvatars[] = {
    {5049, 40, 40}, {5050, 40, 40}, {5051, 40, 40}, {5052, 40, 40}, {5063, 64, 64}, {5064, 64, 64},
    {5065, 64, 64}, {5066, 64, 64}, {5059, 96, 96}, {5060, 96, 96}, {5061, 96, 96}, {5062, 96, 96},
};

// No load is requested here: the first getImage call fills the table, and the later calls read
// from it.
TEST(ImageTable, EveryPictureOfTheInterfaceIsLoadedAtItsSize) {
    ImageTable table;
    for (const Picture& p : kTablePictures) {
        const Image* image = table.getImage(p.id);
        // The check has to stop the test, since the next lines use the pointer.
        ASSERT_NE(image, nullptr) << p.id;
        EXPECT_EQ(image->width(), p.width) << p.id;
        EXPECT_EQ(image->height(), p.height) << p.id;
    }
}

TEST(ImageTable, AvatarsAreResourcesButNotTableEntries) {
    ImageTable table;
    for (const Picture& p : kAvatars) {
        const auto image = Image::fromResource(String(u"PNG"), static_cast<int>(p.id));
        ASSERT_NE(image, nullptr) << p.id;
        EXPECT_EQ(image->width(), p.width) << p.id;
        EXPECT_EQ(image->height(), p.height) << p.id;
        // Being a PNG resource is not enough to be in the table. Numbers such as 5049 lie between
        // table entries, so the table must leave them out one by one and not by range.
        EXPECT_EQ(table.getImage(p.id), nullptr) << p.id;
    }
}

TEST(ImageTable, IdsWithoutPictureGiveNull) {
    ImageTable table;
    // 5000 and 5200 lie just outside the range. 4294967295 is the largest 32-bit value and would
    // turn into -1 if the number were converted to a signed int.
    for (unsigned id : {5200u, 5000u, 0u, 4294967295u}) {
        EXPECT_EQ(table.getImage(id), nullptr) << id;
    }
    EXPECT_FALSE(table.isLoaded());  // ids outside the table do not load it
    // These numbers are inside the range but have no picture. They come after the isLoaded check
    // because looking them up loads the table, and a loaded table stays loaded.
    for (unsigned id : {5001u, 5016u, 5129u, 5130u, 5174u, 5199u}) {
        EXPECT_EQ(table.getImage(id), nullptr) << id;
    }
    EXPECT_TRUE(table.isLoaded());
}

TEST(ImageTable, SkinPicturesAreCutForStretching) {
    // The expected cut of one picture: the size of its top-left corner, and the length of the
    // strip made from its middle.
    struct Case {
        unsigned id;
        int cornerWidth;
        int cornerHeight;
        int strip;
        bool rows;  // also cut across its height
    };
    ImageTable table;
    // Each corner width leaves a single middle column: 5133 is 23 pixels wide, 11 + 1 + 11, 5031
    // is 35, 17 + 1 + 17, and 5046 is 19, 9 + 1 + 9. Where rows is false, the corner is as high as
    // the whole picture.
    for (const Case& c :
         {Case{5133, 11, 11, 1024, true}, Case{5031, 17, 35, 1024, false}, Case{5032, 17, 35, 1024, false},
          Case{5033, 17, 35, 1024, false}, Case{5036, 17, 35, 1024, false}, Case{5007, 11, 23, 200, false},
          Case{5008, 11, 23, 200, false}, Case{5009, 11, 23, 200, false}, Case{5141, 11, 23, 200, false},
          Case{5046, 9, 19, 200, false}, Case{5047, 9, 19, 200, false}, Case{5048, 9, 19, 200, false}}) {
        SCOPED_TRACE(c.id);
        const Image* image = table.getImage(c.id);
        ASSERT_NE(image, nullptr);
        const Image* topLeft = image->part(Image::TopLeft);
        const Image* top = image->part(Image::Top);
        const Image* topRight = image->part(Image::TopRight);
        ASSERT_TRUE(topLeft && top && topRight);
        EXPECT_EQ(topLeft->width(), c.cornerWidth);
        EXPECT_EQ(topLeft->height(), c.cornerHeight);
        EXPECT_EQ(topRight->width(), image->width() - c.cornerWidth - 1);  // right of the 1-pixel middle
        // The top part is as long as the strip, 1024 or 200 pixels, and not the one pixel it has
        // in the picture.
        EXPECT_EQ(top->width(), c.strip);
        EXPECT_EQ(top->height(), c.cornerHeight);
        // Counting over all part numbers also shows that no unexpected part exists. A picture cut
        // both ways has three rows of three parts, one cut only across its width has just the top
        // three.
        int parts = 0;
        for (int p = 0; p < Image::PartCount; ++p)
            parts += image->part(static_cast<Image::Part>(p)) ? 1 : 0;
        EXPECT_EQ(parts, c.rows ? 9 : 3);
        if (c.rows) {
            const Image* bottomRight = image->part(Image::BottomRight);
            EXPECT_EQ(bottomRight->width(), 11);
            EXPECT_EQ(bottomRight->height(), 11);
            // The left edge is stretched downwards, so here the strip length is the height.
            EXPECT_EQ(image->part(Image::Left)->height(), c.strip);
        }
    }
    // Pictures that are drawn whole are not cut.
    EXPECT_EQ(table.getImage(5002)->part(Image::TopLeft), nullptr);
}

// The title bar's window shape is cut along the corner pixels that match its top-left pixel.
TEST(ImageTable, RoundTitleBarHasAClearCornerKey) {
    ImageTable table;
    const Image* caption = table.getImage(5032);
    ASSERT_NE(caption, nullptr);
    // key and inside start out different, so the comparison below would fail if pixel() reported
    // success without writing them.
    uint32_t key = 1, inside = 0, middle = 0;
    ASSERT_TRUE(caption->pixel(0, 0, key));
    ASSERT_TRUE(caption->pixel(caption->width() - 1, 0, inside));
    ASSERT_TRUE(caption->pixel(caption->width() / 2, caption->height() / 2, middle));
    // The top byte of a pixel is its alpha: 0 is clear, 0xFF is opaque.
    EXPECT_EQ(key >> 24, 0u);  // fully transparent
    // The whole value is compared and not just the alpha, because a corner pixel counts as outside
    // the shape only if it matches the key exactly.
    EXPECT_EQ(inside, key);    // the other top corner too
    EXPECT_EQ(middle >> 24, 0xFFu);
}

// The program's table is loaded once per process, so this runs in a process of its own.
TEST(ImageTable, ProgramTableServesTheFreeFunctions) {
    testsupport::inFreshProcess([] {
        // A number outside the range must leave the shared table unloaded, which can be seen only
        // while nothing else in the process has used it.
        EXPECT_EQ(getImage(5000), nullptr);
        EXPECT_FALSE(ImageTable::instance().isLoaded());
        loadImageTable();
        Image* online = getImage(5005);
        ASSERT_NE(online, nullptr);
        loadImageTable();  // loaded already: pictures handed out stay valid
        // Comparing the addresses shows that the second load did not replace the picture; a caller
        // may hold the pointer across it.
        EXPECT_EQ(getImage(5005), online);
    });
}

}  // namespace
}  // namespace quorvalen
