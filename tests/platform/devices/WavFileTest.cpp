/*
 * Checks WavFile in both directions. Load is given files built byte by byte: it must take 16-bit
 * mono at the call's rate, or bare samples without a header, and refuse the others with a negative
 * errno. Create, Append and Close then write a file that Load and the external soxi tool must both
 * read correctly, so a mistake shared by writer and reader would still show. The second test needs
 * soxi on the machine.
 */
#include "support/TestSupport.h"

#include "platform/devices/WavFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A WAV header with the given fields, then the data chunk's bytes.
std::string wav(int format, int channels, int rate, int bits, const std::string& data, uint32_t dataSize) {
    // WAV numbers are little-endian: 8000 is 0x1F40 and becomes the bytes 40 1F 00 00.
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](int v) { return std::string{char(v), char(v >> 8)}; };
    // Byte rate and frame size are worked out from the other fields: 8000 Hz mono at 16 bits gives
    // 16000 bytes a second and 2 bytes a frame.
    const std::string fmt = le16(format) + le16(channels) + le32(static_cast<uint32_t>(rate)) +
                            le32(static_cast<uint32_t>(rate * channels * bits / 8)) +
                            le16(channels * bits / 8) + le16(bits);
    // A chunk of another kind before "fmt " is skipped, padding byte included.
    const std::string body = "WAVE" + std::string("LIST") + le32(3) + "abc" + '\0' + "fmt " + le32(16) + fmt +
                             "data" + le32(dataSize) + data;
    // The RIFF size counts what follows it, from "WAVE" on. dataSize is given apart from data, so
    // that a header can promise more than the file holds.
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

TEST(WavFileTest, LoadReadsWavAndRawFilesAndRefusesOtherFormats) {
    testsupport::TempDir dir;
    // The length is passed because the text contains zero bytes, at which a plain C string would
    // end.
    const std::string samples = std::string("\x01\x00\xff\xff\x00\x80", 6);  // 1, -1, -32768
    const std::vector<int16_t> expected = {1, -1, -32768};
    // Up to the data chunk the built file has 48 bytes: 12 for RIFF and WAVE, 12 for LIST with its
    // padding and 24 for fmt. Cutting there leaves a good format with nothing to play.
    struct Case {
        const char* name;
        std::string content;
        int result;
    } cases[] = {
        {"wav", wav(1, 1, 8000, 16, samples, 6), 0},
        {"raw", samples + "\x07", 0},  // the odd byte at the end is no sample
        {"wav of another rate", wav(1, 1, 16000, 16, samples, 6), -EINVAL},
        {"stereo wav", wav(1, 2, 8000, 16, samples, 6), -EINVAL},
        {"8-bit wav", wav(1, 1, 8000, 8, samples, 6), -EINVAL},
        {"compressed wav", wav(7, 1, 8000, 16, samples, 6), -EINVAL},
        {"data chunk longer than the file", wav(1, 1, 8000, 16, samples, 600), -EINVAL},
        {"no data chunk", wav(1, 1, 8000, 16, "", 0).substr(0, 48), -EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("sound");
        ASSERT_TRUE(testsupport::writeFile(path, c.content));
        std::vector<int16_t> loaded;
        EXPECT_EQ(WavFile::Load(path, kCallAudioFormat, &loaded), c.result);
        if (c.result == 0) {
            EXPECT_EQ(loaded, expected);
        }
    }
    std::vector<int16_t> loaded;
    EXPECT_EQ(WavFile::Load(dir.file("missing.wav"), kCallAudioFormat, &loaded), -ENOENT);
}

TEST(WavFileTest, WrittenFileReadsBackAndSoxAgrees) {
    testsupport::TempDir dir;
    const std::string path = dir.file("out.wav");
    std::vector<int16_t> samples(1000);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The values run from -16000 to 20963, so they cover both signs and fit in 16 bits.
        samples[i] = static_cast<int16_t>(i * 37 - 16000);
    }
    WavFile file;
    ASSERT_EQ(file.Create(path, kCallAudioFormat), 0);
    // Two calls of different length must join without a gap. The count is in samples, not bytes.
    ASSERT_EQ(file.Append(samples.data(), 600), 0);
    ASSERT_EQ(file.Append(samples.data() + 600, 400), 0);
    ASSERT_EQ(file.Close(), 0);

    std::vector<int16_t> loaded;
    ASSERT_EQ(WavFile::Load(path, kCallAudioFormat, &loaded), 0);
    EXPECT_EQ(loaded, samples);
    ASSERT_EQ(testsupport::runCommand({"soxi", "-s", path}, std::chrono::seconds(30), dir.file("count")), 0);
    EXPECT_EQ(testsupport::readFile(dir.file("count")), "1000\n");
    ASSERT_EQ(testsupport::runCommand({"soxi", "-r", path}, std::chrono::seconds(30), dir.file("rate")), 0);
    EXPECT_EQ(testsupport::readFile(dir.file("rate")), "8000\n");

    // The object can be used again after Close, and Create does not make missing folders.
    EXPECT_EQ(file.Create(dir.file("no/such/folder.wav"), kCallAudioFormat), -ENOENT);
}

}  // namespace
