#include "TempDataFolder.h"
#include "support/StringPrinter.h"
#include "support/TestSupport.h"

#include "base/DebugOutput.h"
#include "data/SmileyTable.h"
#include "platform/Image.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quorvalen {
namespace {

using namespace std::chrono_literals;

/// A data folder holding a smiley set.
class SmileyFolder : public TempDataFolder {
public:
    SmileyFolder() : TempDataFolder({"smiles", "image_cache"}) {}

    /// The built-in set, as start-up copies it.
    void writeDefaultSet() const {
        QByteArray text;
        QByteArray picture;
        ASSERT_TRUE(resourceData(String(u"SMILES"), 308, text));
        ASSERT_TRUE(resourceData(String(u"SMILES"), 307, picture));
        write("smiles/smiles.txt", text.toStdString());
        write("smiles/smiles.png", picture.toStdString());
    }

    /// The lines, each ended by CR LF.
    void writeText(std::initializer_list<std::string> lines) const {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        write("smiles/smiles.txt", text);
    }

    /// A picture whose pixel (x, y) has red x, green y and blue as given, so that a cut shows where it came
    /// from.
    void writePicture(int width, int height, int blue = 77) const {
        QImage picture(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                picture.setPixel(x, y, qRgb(x, y, blue));
            }
        }
        ASSERT_TRUE(picture.save(QString::fromStdString(file("smiles/smiles.png")), "PNG"));
    }

    std::string cut(int n) const { return "image_cache/smile_" + std::to_string(n) + ".png"; }
};

/// The cut picture of smiley n came from the cell at (x, y) of a picture made by `writePicture`.
void expectCutFrom(SmileyTable& table, int n, int x, int y, int size) {
    const Image* image = table.image(n);
    ASSERT_NE(image, nullptr) << n;
    ASSERT_EQ(image->width(), size);
    ASSERT_EQ(image->height(), size);
    const std::pair<int, int> corners[] = {{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}};
    for (const auto& [i, j] : corners) {
        uint32_t argb = 0;
        ASSERT_TRUE(image->pixel(i, j, argb));
        EXPECT_EQ(argb, qRgb(x + i, y + j, 77)) << "smiley " << n << " pixel " << i << "," << j;
    }
}

TEST(SmileyTable, DefaultSetHasEightySmileysInEighteenPixelCells) {
    SmileyFolder folder;
    folder.writeDefaultSet();
    SmileyTable table;

    EXPECT_EQ(table.count(), 80);
    EXPECT_EQ(table.cellSize(), 18);
    EXPECT_EQ(table.getSmileyPath(0), String::fromUtf8(folder.file("image_cache/smile_0.png")));
    EXPECT_EQ(table.getSmileyPath(79), String::fromUtf8(folder.file("image_cache/smile_79.png")));
    EXPECT_EQ(table.getSmileyPath(-1), String());
    EXPECT_EQ(table.getSmileyPath(80), String());
    EXPECT_EQ(table.getSmileyCode(80), String());
    EXPECT_EQ(table.getSmileyCode(0), String(u":-)"));
    EXPECT_EQ(table.getSmileyCode(1), String(u":-("));
    EXPECT_EQ(table.getSmileyCode(7), String(u":-O"));
    EXPECT_EQ(table.getSmileyCode(16), String(u"<]"));
    EXPECT_EQ(table.getSmileyCode(54), String(u">:D"));
    for (int n = 0; n < 80; ++n) {
        ASSERT_NE(table.image(n), nullptr) << n;
        EXPECT_EQ(table.image(n)->width(), 18) << n;
    }
    int index = 0;
    String code;
    for (const char16_t* other : {u"=-O", u":-0"}) {
        EXPECT_EQ(table.findFirstSmiley(String(other), index, code), 0);
        EXPECT_EQ(index, 7);
    }
    for (const char16_t* other : {u">:)", u":-@", u">:o"}) {
        EXPECT_EQ(table.findFirstSmiley(String(other), index, code), 0);
        EXPECT_EQ(index, 54);
    }
}

TEST(SmileyTable, CutSmileyEqualsTheSameCropMadeByImageMagick) {
    SmileyFolder folder;
    folder.writeDefaultSet();
    SmileyTable table;
    table.loadSmileys();

    // Smiley 17 is column 1 of row 1 in a grid of 16 columns.
    const std::string expectedPath = folder.file("expected.png");
    ASSERT_EQ(testsupport::runCommand({"convert", folder.file("smiles/smiles.png"), "-crop", "18x18+18+18",
                                       "+repage", "PNG32:" + expectedPath},
                                      30s),
              0);
    const auto expected = Image::fromFile(String::fromUtf8(expectedPath));
    const auto cut = Image::fromFile(String::fromUtf8(folder.file(folder.cut(17))));
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(cut->width(), expected->width());
    ASSERT_EQ(cut->height(), expected->height());
    int opaque = 0;
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 18; ++x) {
            uint32_t want = 0;
            uint32_t got = 0;
            ASSERT_TRUE(expected->pixel(x, y, want));
            ASSERT_TRUE(cut->pixel(x, y, got));
            // Fully transparent pixels may keep any colour.
            if (qAlpha(want) == 0 && qAlpha(got) == 0) {
                continue;
            }
            ++opaque;
            EXPECT_EQ(got, want) << x << "," << y;
        }
    }
    EXPECT_GT(opaque, 18 * 18 / 4) << "the cell should show a drawing";
}

TEST(SmileyTable, SizeLineGivesTheCellSizeAndIsNoSmiley) {
    SmileyFolder folder;
    // 21 smileys in a 10 x 2 grid: the last one has no cell. A cut left from an older set must not show.
    folder.writeText({"24", "",   "first\t1st", "second", "3",  "4",  "5",           "6",
                      "7",  "8",  "9",          "10",     "11", "12", "13",          "14",
                      "15", "16", "17",         "18",     "19", "20", "twenty-first"});
    folder.writePicture(240, 48);
    folder.write(folder.cut(20), "stale");
    SmileyTable table;

    EXPECT_EQ(table.cellSize(), 24);
    EXPECT_EQ(table.count(), 21);
    EXPECT_EQ(table.getSmileyCode(0), String(u"first"));
    expectCutFrom(table, 0, 0, 0, 24);
    expectCutFrom(table, 9, 216, 0, 24);
    expectCutFrom(table, 12, 48, 24, 24);
    EXPECT_EQ(table.getSmileyCode(20), String(u"twenty-first"));
    EXPECT_EQ(table.image(20), nullptr);
    EXPECT_FALSE(folder.exists(folder.cut(20)));
}

TEST(SmileyTable, CellSizeIsFoundFromThePictureWhenNoSizeLineIsGiven) {
    SmileyFolder folder;
    // 20 lines on 100 x 40: from 10 up, 10 (40 cells) fits and 20 (10 cells) is too small.
    std::initializer_list<std::string> lines = {"0", "a", "b", "c", "d", "e", "f", "g", "h", "i",
                                                "j", "k", "l", "m", "n", "o", "p", "q", "r", "s"};
    folder.writeText(lines);
    folder.writePicture(100, 40);
    SmileyTable table;

    EXPECT_EQ(table.cellSize(), 10);
    EXPECT_EQ(table.count(), 20);
    EXPECT_EQ(table.getSmileyCode(0), String(u"0")) << "a line of value 0 is a smiley";
    expectCutFrom(table, 13, 30, 10, 10);
}

struct EmptySetCase {
    const char* name;
    std::string text;  // "-" for no file
    int width;         // 0 for no picture, -1 for a file that is no picture
    int height;
};

TEST(SmileyTable, UnusableSetsAreEmpty) {
    const EmptySetCase cases[] = {
        {"no text file", "-", 288, 90},
        {"only empty lines", "\r\n\r\n", 288, 90},
        {"no picture", ":-)\r\n", 0, 0},
        {"picture does not decode", ":-)\r\n", -1, 0},
        {"cell wider than the picture", "500\r\n:-)\r\n", 240, 600},
        {"cell taller than the picture", "100\r\n:-)\r\n", 240, 48},
        {"cell size past int", "99999999999\r\n:-)\r\n", 240, 48},
        {"negative first line and no fitting size", "-5\r\n:-)\r\n", 7, 7},
    };
    for (const EmptySetCase& c : cases) {
        SCOPED_TRACE(c.name);
        SmileyFolder folder;
        if (c.text != "-") {
            folder.write("smiles/smiles.txt", c.text);
        }
        if (c.width > 0) {
            folder.writePicture(c.width, c.height);
        } else if (c.width < 0) {
            folder.write("smiles/smiles.png", "not a picture");
        }
        SmileyTable table;
        int index = 5;
        String code(u"x");
        EXPECT_EQ(table.findFirstSmiley(String(u"a :-) b"), index, code), -1);
        EXPECT_EQ(index, -1);
        EXPECT_EQ(code, String());
        EXPECT_EQ(table.count(), 0);
        EXPECT_EQ(table.cellSize(), 0);
        EXPECT_EQ(table.getSmileyPath(0), String());
        EXPECT_EQ(table.getSmileyCode(0), String());
        EXPECT_TRUE(table.isLoaded());
    }
}

TEST(SmileyTable, FirstSmileyIsTheEarliestThenTheLongest) {
    SmileyFolder folder;
    folder.writeText({"ab", "abc\t  bc  ", "b", "   ", "zz\t\tab"});
    folder.writePicture(40, 40);
    SmileyTable table;
    ASSERT_EQ(table.count(), 5);

    struct Case {
        const char16_t* text;
        int position;
        int index;
        const char16_t* code;
    };
    const Case cases[] = {
        {u"xxbabc", 2, 2, u"b"},  // "b" starts before "ab" and "abc"
        {u"abc", 0, 1, u"abc"},   // same start: the longer code
        {u"_ab_", 1, 4, u"ab"},   // a code on two lines belongs to the later one
        {u"xbc", 1, 1, u"bc"},    // codes are trimmed
        {u"AB ZZ", -1, -1, u""},  // codes are case-sensitive
        {u"", -1, -1, u""},
    };
    for (const Case& c : cases) {
        int index = 99;
        String code(u"?");
        EXPECT_EQ(table.findFirstSmiley(String(c.text), index, code), c.position) << String(c.text).toUtf8();
        EXPECT_EQ(index, c.index) << String(c.text).toUtf8();
        EXPECT_EQ(code, String(c.code)) << String(c.text).toUtf8();
    }
    // A line of blanks is a smiley without codes: numbered and cut, but nothing maps to it.
    EXPECT_EQ(table.getSmileyCode(3), String());
    EXPECT_NE(table.image(3), nullptr);
    EXPECT_EQ(table.getSmileyCode(4), String(u"zz"));
}

TEST(SmileyTable, DefaultSetFindsTheFirstCodeInAText) {
    SmileyFolder folder;
    folder.writeDefaultSet();
    int index = 0;
    String code;
    SmileyTable table;
    EXPECT_EQ(table.findFirstSmiley(String(u"a :-) b :)"), index, code), 2);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(code, String(u":-)"));
}

TEST(SmileyTable, CutFilesAreMadeAgainOnlyWhenNeeded) {
    SmileyFolder folder;
    folder.writeText({"a", "b", "c", "d", "e", "f"});
    folder.writePicture(30, 20);  // cells of 10: 3 x 2
    SmileyTable{}.loadSmileys();
    const std::string marker = "marker: not cut again";

    {
        // A missing cut file is cut again on its own; the others stay.
        folder.write(folder.cut(3), marker);
        ASSERT_EQ(::unlink(folder.file(folder.cut(5)).c_str()), 0);
        SmileyTable table;
        expectCutFrom(table, 5, 20, 10, 10);
        EXPECT_EQ(folder.read(folder.cut(3)), marker);
    }

    // Each change either cuts every file again (smiley 3 then shows the corner given) or none.
    const struct {
        const char* change;
        std::function<void()> apply;
        bool cutAgain;
        QRgb corner;
    } changes[] = {
        {"nothing", [] {}, false, 0},
        {"the picture", [&] { folder.writePicture(30, 20, 99); }, true, qRgb(0, 10, 99)},
        {"the text",
         [&] {
             folder.writeText({"a", "b", "c", "d", "e", "f\tg"});
         },
         true, qRgb(0, 10, 99)},
        {"the cell size (5 pixels, 6 columns)",
         [&] {
             folder.writeText({"5", "a", "b", "c", "d", "e", "f", "g"});
         },
         true, qRgb(15, 0, 99)},
        {"nothing again", [] {}, false, 0},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        folder.write(folder.cut(3), marker);
        c.apply();
        SmileyTable table;
        table.loadSmileys();
        EXPECT_EQ(folder.read(folder.cut(3)) != marker, c.cutAgain);
        if (c.cutAgain) {
            uint32_t argb = 0;
            ASSERT_NE(table.image(3), nullptr);
            ASSERT_TRUE(table.image(3)->pixel(0, 0, argb));
            EXPECT_EQ(argb, c.corner);
        }
    }
}

/// The lines written through OutputDebugText while it exists.
class DebugLines {
public:
    DebugLines() {
        lines().clear();
        SetDebugOutputSink(keep);
    }
    ~DebugLines() { SetDebugOutputSink(nullptr); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    static std::vector<std::string>& lines() {
        static std::vector<std::string> kept;
        return kept;
    }

private:
    static void keep(const char* text) { lines().push_back(text); }
};

TEST(SmileyTable, CutFilesNotPlacedAreLoggedLeaveNoStampAndStayInMemory) {
    const struct {
        const char* failure;
        std::function<void(const SmileyFolder&)> obstruct;
        std::string named;  // the file the log names
        int error;
        std::vector<int> placed;  // the cut files on disk all the same
    } cases[] = {
        {"the cache folder is a regular file, so no cut file can be written",
         [](const SmileyFolder& folder) {
             ASSERT_EQ(::rmdir(folder.file("image_cache").c_str()), 0);
             ASSERT_TRUE(folder.write("image_cache", "not a folder"));
         },
         "image_cache/smile_0.png",
         ENOTDIR,
         {}},
        {"a folder stands where one cut file is renamed to",
         [](const SmileyFolder& folder) { ASSERT_EQ(::mkdir(folder.file(folder.cut(2)).c_str(), 0700), 0); },
         "image_cache/smile_2.png",
         EISDIR,
         {0, 1, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        SmileyFolder folder;
        folder.writeText({"a", "b", "c", "d", "e", "f"});
        folder.writePicture(30, 20);  // cells of 10: 3 x 2
        c.obstruct(folder);
        DebugLines log;
        SmileyTable table;
        table.loadSmileys();

        std::string said;
        for (const std::string& line : log.lines()) {
            said += line + "\n";
        }
        EXPECT_EQ(log.lines().size(), 1u) << said;
        EXPECT_NE(said.find(folder.file(c.named)), std::string::npos) << said;
        EXPECT_NE(said.find(std::strerror(c.error)), std::string::npos) << said;
        // Without a stamp the next start cuts every file again.
        EXPECT_FALSE(folder.exists("image_cache/smiles.stamp"));
        for (int n = 0; n < 6; ++n) {
            expectCutFrom(table, n, n % 3 * 10, n / 3 * 10, 10);
            EXPECT_EQ(SmileyTable::heldImage(table.getSmileyPath(n)), table.image(n)) << n;
        }
        for (const int n : c.placed) {
            EXPECT_GT(testsupport::readFile(folder.file(folder.cut(n))).size(), 0u) << n;
        }
    }
}

// A cut of a new set that fails part way leaves the files of two sets on disk: the stamp of the set before
// goes before the cut starts, so a return to that set cuts again rather than take the mixed files as its
// own. A stamp is written once every cell is placed.
TEST(SmileyTable, ACutThatFailsPartWayLeavesNoStampOfTheSetBefore) {
    SmileyFolder folder;
    folder.writeText({"a", "b", "c", "d", "e", "f"});
    folder.writePicture(30, 20);  // cells of 10: 3 x 2, blue 77
    SmileyTable{}.loadSmileys();
    ASSERT_TRUE(folder.exists("image_cache/smiles.stamp"));
    const std::string firstSet = folder.read("smiles/smiles.png");

    folder.writePicture(30, 20, 99);
    // Smiley 2 cannot be placed: a folder stands where it goes.
    ASSERT_EQ(::unlink(folder.file(folder.cut(2)).c_str()), 0);
    ASSERT_EQ(::mkdir(folder.file(folder.cut(2)).c_str(), 0700), 0);
    {
        DebugLines log;
        SmileyTable{}.loadSmileys();
        EXPECT_EQ(log.lines().size(), 1u);
    }
    EXPECT_FALSE(folder.exists("image_cache/smiles.stamp"));

    ASSERT_TRUE(folder.write("smiles/smiles.png", firstSet));
    ASSERT_EQ(::rmdir(folder.file(folder.cut(2)).c_str()), 0);
    SmileyTable table;
    table.loadSmileys();
    for (int n = 0; n < 6; ++n) {
        expectCutFrom(table, n, n % 3 * 10, n / 3 * 10, 10);
        // And on disk.
        const QImage cut(QString::fromStdString(folder.file(folder.cut(n))));
        ASSERT_FALSE(cut.isNull()) << n;
        EXPECT_EQ(cut.pixel(0, 0), qRgb(n % 3 * 10, n / 3 * 10, 77)) << n;
        EXPECT_EQ(SmileyTable::heldImage(table.getSmileyPath(n)), nullptr)
            << "placed, so shown from its file";
    }
    EXPECT_TRUE(folder.exists("image_cache/smiles.stamp"));
}

/// Makes a file immutable while it exists (root, on a file system that keeps the flag): it can be neither
/// removed nor replaced, while its folder takes other files.
class ImmutableFile {
public:
    explicit ImmutableFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        set = fd_ >= 0 && setFlag(true);
        if (!set) {
            failure = std::strerror(errno);
        }
    }
    ~ImmutableFile() {
        if (set) {
            setFlag(false);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;

    bool set = false;
    /// Why the flag could not be set.
    std::string failure;

private:
    bool setFlag(bool on) const {
        int flags = 0;
        if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
            return false;
        }
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        return ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }

    int fd_;
};

// A stamp that cannot be removed before a cut keeps every cut file it stands for as it is: a replaced file
// would pass for the stamped set's at the next start. The new set's cells show from memory meanwhile. Only
// root can make the stamp immutable, on a file system that keeps the flag: elsewhere the test cannot run.
TEST(SmileyTable, AStampThatCannotBeRemovedKeepsTheCutFilesItStandsFor) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "an immutable file needs root";
    }
    SmileyFolder folder;
    folder.writeText({"a", "b", "c", "d", "e", "f"});
    folder.writePicture(30, 20);
    SmileyTable{}.loadSmileys();
    const ImmutableFile stamp(folder.file("image_cache/smiles.stamp"));
    if (!stamp.set) {
        GTEST_SKIP() << "the stamp cannot be made immutable here (" << stamp.failure
                     << "): the file system keeps no immutable flag, or root may not set it";
    }

    folder.writePicture(30, 20, 99);
    DebugLines log;
    SmileyTable table;
    table.loadSmileys();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(folder.file("image_cache/smiles.stamp")), std::string::npos)
        << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(std::strerror(EPERM)), std::string::npos) << log.lines()[0];
    for (int n = 0; n < 6; ++n) {
        const QImage cut(QString::fromStdString(folder.file(folder.cut(n))));
        ASSERT_FALSE(cut.isNull()) << n;
        EXPECT_EQ(cut.pixel(0, 0), qRgb(n % 3 * 10, n / 3 * 10, 77)) << n;
        uint32_t argb = 0;
        ASSERT_NE(table.image(n), nullptr);
        ASSERT_TRUE(table.image(n)->pixel(0, 0, argb));
        EXPECT_EQ(argb, qRgb(n % 3 * 10, n / 3 * 10, 99)) << n;
        EXPECT_EQ(SmileyTable::heldImage(table.getSmileyPath(n)), table.image(n)) << n;
    }
}

TEST(SmileyTable, NothingIsReadBeforeTheDataFolderIsKnown) {
    SmileyTable table;
    EXPECT_EQ(table.count(), 0);
    EXPECT_TRUE(table.isLoaded());
}

}  // namespace
}  // namespace quorvalen
