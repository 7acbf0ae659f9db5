/*
 * Checks the mu-law conversions LinearToUlaw and UlawToLinear, first on pinned values, then on the
 * output room the decoder asks for, and last over the whole input range. The exhaustive test has a
 * python3 script write a table file and compares both directions with it. The tests share no
 * state.
 */
#include "support/TestSupport.h"

#include "media/G711.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

TEST(G711, EncodesTheReferenceValues) {
    struct Case {
        int16_t sample;
        uint8_t code;
    };
    // The values near zero fix the rounding: -1 codes like -4 while 1 still codes as 0, which is
    // what a floor to 14 bits gives (-1 >> 2 is -1, 1 >> 2 is 0).
    const std::vector<Case> cases = {{0, 0xFF},     {1, 0xFF},      {4, 0xFE},     {-1, 0x7E},
                                     {1000, 0xCE},  {-1000, 0x4E},  {32767, 0x80}, {-32768, 0x00},
                                     {32635, 0x80}, {-32636, 0x00}, {-4, 0x7E},    {-9, 0x7D}};
    for (const Case& c : cases) {
        EXPECT_EQ(LinearToUlaw(c.sample), c.code) << c.sample;
    }
}

TEST(G711, DecodesTheReferenceValues) {
    const std::vector<uint8_t> codes = {0xFF, 0x7F, 0x80, 0x00, 0xCE};
    const std::vector<int16_t> expected = {0, 0, 32124, -32124, 988};
    std::vector<int16_t> samples(codes.size(), 0x5555);
    // Capacity goes in as the bytes available and comes back as the bytes written: five codes make
    // five 16-bit samples, so 100 becomes 10.
    int capacity = 100;
    EXPECT_EQ(UlawToLinear(&capacity, codes.data(), static_cast<int>(codes.size()), samples.data()), 10);
    EXPECT_EQ(capacity, 10);
    EXPECT_EQ(samples, expected);
}

TEST(G711, DecodingNeedsRoomForEverySample) {
    struct Case {
        int count;
        int capacity;
        int result;
        int capacityAfter;
    };
    // 160 codes need 320 bytes. One byte less decodes nothing and leaves the capacity as it was,
    // as does a negative count; a count of 0 succeeds and sets it to 0.
    const std::vector<Case> cases = {
        {160, 318, 0, 318}, {160, 319, 0, 319}, {160, 320, 320, 320}, {160, 4000, 320, 320},
        {0, 0, 0, 0},       {0, 50, 0, 0},      {1, 1, 0, 1},         {-5, 100, 0, 100},
    };
    const std::vector<uint8_t> codes(160, 0x80);
    for (const Case& c : cases) {
        // Filled with 7 and 40 samples longer than the largest decode, so a write past the result
        // shows.
        std::vector<int16_t> samples(200, 7);
        int capacity = c.capacity;
        EXPECT_EQ(UlawToLinear(&capacity, codes.data(), c.count, samples.data()), c.result) << c.capacity;
        EXPECT_EQ(capacity, c.capacityAfter) << c.capacity;
        const int decoded = c.result / 2;
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(samples[static_cast<size_t>(i)], i < decoded ? 32124 : 7) << c.capacity << " at " << i;
        }
    }
}

TEST(G711, AgreesWithPythonAudioopOnEverySampleAndCode) {
    testsupport::TempDir dir;
    const std::string tables = dir.file("g711.bin");
    ASSERT_EQ(testsupport::runCommand({"python3", G711_REFERENCE, tables}, std::chrono::seconds(60)), 0);
    const std::string reference = testsupport::readFile(tables);
    // One code byte per sample from -32768 up, then 256 decoded samples of two bytes.
    ASSERT_EQ(reference.size(), 65536u + 512u);

    int mismatches = 0;
    for (int sample = -32768; sample <= 32767; ++sample) {
        const auto expected = static_cast<uint8_t>(reference[static_cast<size_t>(sample + 32768)]);
        const uint8_t code = LinearToUlaw(static_cast<int16_t>(sample));
        // Counts each mismatch but reports the first ten, so a broken encoder doesn't flood the
        // log.
        if (code != expected && ++mismatches <= 10) {
            ADD_FAILURE() << "LinearToUlaw(" << sample << ") = " << int(code) << ", audioop "
                          << int(expected);
        }
    }
    EXPECT_EQ(mismatches, 0);

    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) {
        codes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    std::vector<int16_t> decoded(256);
    int capacity = 512;
    ASSERT_EQ(UlawToLinear(&capacity, codes.data(), 256, decoded.data()), 512);
    std::vector<int16_t> expected(256);
    std::memcpy(expected.data(), reference.data() + 65536, 512);  // little-endian, as this machine
    EXPECT_EQ(decoded, expected);
}
