// The default data embedded in the program: the formats its readers and the start-up rely on.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstdint>

namespace {

// Type and number form the path, so LANG and 4201 give :/LANG/4201. A missing resource is recorded
// as a failure but does not end the test; the empty bytes returned then fail the caller's own
// checks as well.
QByteArray resource(const char* type, int id) {
    QFile file(QStringLiteral(":/%1/%2").arg(QLatin1String(type)).arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no resource " << type << " " << id;
        return {};
    }
    return file.readAll();
}

/// Lines of a text cut at CR LF; a text that does not end in CR LF is reported, not silently cut.
QList<QByteArray> crlfLines(const QByteArray& text) {
    // Splitting "a\r\nb\r\n" at the line feeds gives "a\r", "b\r" and an empty rest. The rest is
    // dropped, then the CR is cut from each line, so two bare CR LF pairs count as two empty
    // lines.
    EXPECT_TRUE(text.endsWith("\r\n"));
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    for (QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << "line without CR LF: " << line.constData();
        line.chop(1);
        // A CR left after the cut would be a stray one inside the line.
        EXPECT_FALSE(line.contains('\r'));
    }
    return lines;
}

TEST(EmbeddedResources, EnglishTextsHaveEveryNumberOnItsOwnLine) {
    const QByteArray text = resource("LANG", 4201);
    const QList<QByteArray> lines = crlfLines(text);
    // A text's number is its line index, 0 to 623, so a line added or lost in the middle would
    // shift the texts after it. The test stops here on a wrong count, before lines are indexed.
    ASSERT_EQ(lines.size(), 624);
    for (char c : text)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
    EXPECT_TRUE(lines[0].isEmpty());
    EXPECT_EQ(lines[2], "Ok");
    EXPECT_EQ(lines[623], "Speex\t");
    QList<int> breaks;
    for (int n = 0; n < lines.size(); ++n) {
        // This looks for a backslash followed by the letter n, as written in the resource, not for
        // a real line feed, which would already have split the line.
        if (lines[n].contains("\\n"))
            breaks.append(n);
    }
    EXPECT_EQ(breaks, (QList<int>{28, 30, 32, 34, 36, 38, 40, 42, 52, 126, 514, 515, 541}));
    EXPECT_EQ(lines[126].count("\\n"), 2);
}

TEST(EmbeddedResources, LanguageListNamesSixteenLanguagesInTheirOwnScript) {
    const QList<QByteArray> lines = crlfLines(resource("LANG", 301));
    // One heading line and sixteen languages, which makes line i the i-th language.
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[0], "#");
    QStringList codes;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].split('\t');
        ASSERT_EQ(parts.size(), 2) << lines[i].constData();
        EXPECT_FALSE(parts[1].trimmed().isEmpty());
        // fromUtf8 puts the replacement character where bytes are not valid UTF-8, so a name saved
        // in another encoding is caught here.
        EXPECT_FALSE(QString::fromUtf8(parts[1]).contains(QChar::ReplacementCharacter));
        codes.append(QString::fromLatin1(parts[0]));
    }
    // Joined into one string, so the order is checked along with the codes.
    EXPECT_EQ(codes.join(' '), "en ru de uk id zh pl ar fr ro az lt tr fa cs es");
    EXPECT_EQ(QString::fromUtf8(lines[16].split('\t')[1]), QString::fromUtf8("Español"));
}

TEST(EmbeddedResources, SmileyCodesKeepTheirPlacesAndFitTheGrid) {
    const QList<QByteArray> lines = crlfLines(resource("SMILES", 308));
    // One line for each of the 16 x 5 cells in the picture. Several codes for the same smiley
    // share a line, separated by tabs.
    ASSERT_EQ(lines.size(), 80);
    EXPECT_EQ(lines[0], ":-)\t:)");
    EXPECT_EQ(lines[1], ":-(\t:(");
    EXPECT_EQ(lines[7], ":-O\t=-O\t:-0");
    EXPECT_EQ(lines[16], "<]");
    EXPECT_EQ(lines[54], ">:D\t>:)\t:-@\t>:o");
    // No size line: the first line is a smiley, so the reader works the cell size out of the picture.
    EXPECT_FALSE(lines[0].at(0) >= '0' && lines[0].at(0) <= '9');
    // One set for the whole list, so a code repeated on its own line fails just like one on two
    // lines. Two tabs in a row would give an empty code, which fails too.
    QSet<QByteArray> codes;
    for (const QByteArray& line : lines) {
        for (const QByteArray& code : line.split('\t')) {
            EXPECT_FALSE(code.trimmed().isEmpty()) << line.constData();
            EXPECT_FALSE(codes.contains(code)) << "code on two lines: " << code.constData();
            codes.insert(code);
        }
    }
    // An image that cannot be decoded has size 0 x 0, so this comparison also covers a broken PNG.
    const QImage grid = QImage::fromData(resource("SMILES", 307), "PNG");
    EXPECT_EQ(grid.size(), QSize(288, 90));  // 16 x 5 cells of 18 pixels
}

TEST(EmbeddedResources, DestinationsArePrefixTabNameInPrefixOrder) {
    const QList<QByteArray> lines = crlfLines(resource("CONFIG", 303));
    ASSERT_GT(lines.size(), 200);
    EXPECT_EQ(lines[0], "1\tUnited States and Canada");
    EXPECT_EQ(lines[1], "1242\tBahamas");
    // Starts empty, which sorts before any prefix, so the first line passes.
    QByteArray previous;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split('\t');
        ASSERT_EQ(parts.size(), 2) << line.constData();
        const QByteArray& prefix = parts[0];
        EXPECT_TRUE(prefix.size() >= 1 && prefix.size() <= 4) << line.constData();
        EXPECT_TRUE(prefix.at(0) >= '1' && prefix.at(0) <= '9') << line.constData();  // no key starts with 0
        for (char c : prefix)
            EXPECT_TRUE(c >= '0' && c <= '9') << line.constData();
        EXPECT_EQ(parts[1], parts[1].trimmed());
        // The order is that of byte strings, not of numbers: "1242" sorts before "20", and "1"
        // directly precedes the longer prefixes that begin with it. The strict comparison also
        // rules out duplicates.
        EXPECT_LT(previous, prefix);
        previous = prefix;
    }
}

TEST(EmbeddedResources, ServerListsStartEmptyAndNameNoReachableHost) {
    // Exactly two empty lines, with no entry on either.
    EXPECT_EQ(resource("CONFIG", 304), "\r\n\r\n");
    const QList<QByteArray> urls = crlfLines(resource("CONFIG", 306));
    EXPECT_EQ(urls.size(), 3);
    for (const QByteArray& line : urls) {
        // Strict parsing leaves a malformed address empty, so it fails the scheme check. The
        // .invalid ending is reserved and does not resolve in public DNS.
        const QUrl url(QString::fromLatin1(line), QUrl::StrictMode);
        EXPECT_EQ(url.scheme(), "https") << line.constData();
        EXPECT_TRUE(url.host().endsWith(".invalid")) << line.constData();
    }
    // For these two only the line ends and the presence of at least one line are checked.
    for (int id : {302, 305})
        EXPECT_FALSE(crlfLines(resource("CONFIG", id)).isEmpty()) << id;
}

// Zero in a field means that its chunk was not found.
struct WaveFormat {
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0, dataBytes = 0;
};

/// The fmt and data chunks of a RIFF WAVE file; format 0 when it is not one.
WaveFormat parseWave(const QByteArray& bytes) {
    WaveFormat wave;
    auto u16 = [&](int at) {
        // The casts to uint8_t matter where char is signed: the bytes 80 3E must give 0x3E80, or
        // 16000, and a sign-extended 0x80 would set all the upper bits.
        return static_cast<uint16_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
    };
    auto u32 = [&](int at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return wave;
    // Chunks are walked in file order, whatever their kind, as long as an 8-byte header of id and
    // size still fits.
    for (int at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const uint32_t size = u32(at + 4);
        // 24 bytes are the chunk header and the 16 bytes of basic fields. A longer fmt chunk is
        // accepted and its extra bytes are skipped.
        if (id == "fmt " && size >= 16 && at + 24 <= bytes.size()) {
            wave.format = u16(at + 8);
            wave.channels = u16(at + 10);
            wave.rate = u32(at + 12);
            wave.bits = u16(at + 22);
        } else if (id == "data") {
            // Limited to the bytes really present, so a header that claims too much cannot make a
            // sound look longer than it is.
            wave.dataBytes = std::min<uint32_t>(size, bytes.size() - at - 8);
        }
        // An odd chunk is followed by a padding byte: size 3 moves on by 8 + 3 + 1 = 12.
        at += 8 + static_cast<int>(size) + static_cast<int>(size & 1);
    }
    return wave;
}

TEST(EmbeddedResources, SoundsArePlainPcmWaves) {
    struct Case {
        int id;
        uint32_t rate;
        double minSeconds;
    };
    for (const Case& c : {Case{309, 16000, 1.5}, Case{310, 16000, 0.2}, Case{311, 8000, 3.5}}) {
        const WaveFormat wave = parseWave(resource("WAVE", c.id));
        EXPECT_EQ(wave.format, 1) << c.id;  // PCM
        EXPECT_EQ(wave.channels, 1) << c.id;
        EXPECT_EQ(wave.bits, 16) << c.id;
        EXPECT_EQ(wave.rate, c.rate) << c.id;
        // Two bytes a sample, so 1.5 seconds at 16000 Hz need at least 48000 bytes, and 3.5
        // seconds at 8000 Hz need 56000.
        EXPECT_GE(wave.dataBytes / 2.0 / c.rate, c.minSeconds) << c.id;
    }
}

TEST(EmbeddedResources, WindowIconsDecode) {
    for (int id : {312, 313, 5052}) {
        // The format is named, so icon data that is not PNG gives a null image.
        EXPECT_FALSE(QImage::fromData(resource("ICON", id), "PNG").isNull()) << id;
    }
}

}  // namespace
