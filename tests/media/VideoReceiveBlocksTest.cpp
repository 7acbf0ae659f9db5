#include "SizeChangingH263.h"

#include "media/H263Decoder.h"
#include "media/H263Packetizer.h"
#include "media/H263Reassembly.h"
#include "media/H264Depacketizer.h"
#include "media/VideoSendPipeline.h"
#include "media/Yuv420Image.h"
#include "platform/devices/PatternVideoCapture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// One 2 x 2 picture of a single colour, converted.
QRgb convertedColour(uint8_t y, uint8_t u, uint8_t v) {
    const uint8_t luma[4] = {y, y, y, y};
    Yuv420Planes planes;
    planes.luma = luma;
    planes.blueDifference = &u;
    planes.redDifference = &v;
    planes.lumaStride = 2;
    planes.chromaStride = 1;
    QImage image;
    EXPECT_TRUE(ConvertYuv420(planes, 0, 0, 2, 2, &image));
    EXPECT_EQ(image.pixel(1, 1), image.pixel(0, 0));
    return image.pixel(0, 0);
}

TEST(Yuv420Image, StudioRangeColoursComeOutAsTheirRgb) {
    struct Case {
        uint8_t y, u, v;
        QRgb rgb;
    };
    // The top byte is Qt's opaque alpha; values beyond the studio range clip.
    const Case cases[] = {{16, 128, 128, 0xFF000000},
                          {235, 128, 128, 0xFFFFFFFF},
                          {81, 90, 240, 0xFFFF0000},
                          {0, 128, 128, 0xFF000000},
                          {255, 128, 128, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.y) << " " << int(c.u) << " " << int(c.v));
        EXPECT_EQ(convertedColour(c.y, c.u, c.v), c.rgb);
    }
}

// Every luma value against every 17th blue and red difference, at even and odd columns and through whole
// rows and their ends: the pixels equal the formulas computed one by one.
TEST(Yuv420Image, EveryPixelFollowsTheFormulas) {
    Bytes luma(2 * 260);
    for (int x = 0; x < 260; ++x) {
        luma[static_cast<size_t>(x)] = static_cast<uint8_t>(x);
        luma[static_cast<size_t>(260 + x)] = static_cast<uint8_t>(255 - x % 256);
    }
    auto formula = [](int y, int u, int v) {
        const int c = 298 * (y - 16);
        const int d = u - 128;
        const int e = v - 128;
        auto clip = [](int value) { return static_cast<QRgb>(std::clamp(value, 0, 255)); };
        return 0xFF000000u | clip((c + 409 * e + 128) >> 8) << 16 |
               clip((c - 100 * d - 208 * e + 128) >> 8) << 8 | clip((c + 516 * d + 128) >> 8);
    };
    int wrong = 0;
    for (int u = 0; u < 256; u += 17) {
        for (int v = 0; v < 256; v += 17) {
            // Chroma changes every second column, so each pair of pixels has its own sample.
            Bytes uPlane(130);
            Bytes vPlane(130);
            for (int j = 0; j < 130; ++j) {
                uPlane[static_cast<size_t>(j)] = static_cast<uint8_t>((u + 7 * j) % 256);
                vPlane[static_cast<size_t>(j)] = static_cast<uint8_t>((v + 11 * j) % 256);
            }
            const Yuv420Planes planes{luma.data(), uPlane.data(), vPlane.data(), 260, 130};
            for (int left : {0, 1}) {
                QImage image;
                ASSERT_TRUE(ConvertYuv420(planes, left, 0, 259 - left, 2, &image));
                for (int y = 0; y < 2; ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const int column = x + left;
                        const QRgb expected = formula(luma[static_cast<size_t>(y * 260 + column)],
                                                      uPlane[static_cast<size_t>(column / 2)],
                                                      vPlane[static_cast<size_t>(column / 2)]);
                        wrong += image.pixel(x, y) != expected ? 1 : 0;
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The planes' strides and the chroma's half resolution: each 2 x 2 block takes its own chroma sample, and
// the padding at the end of each row is never read as a pixel.
TEST(Yuv420Image, ReadsEachPlaneWithItsStrideAndReusesAnUnsharedImage) {
    const Bytes luma = {235, 235, 16, 16, 99,  //
                        235, 235, 16, 16, 99,  //
                        81,  81,  81, 81, 99,  //
                        81,  81,  81, 81, 99};
    const Bytes u = {128, 128, 7, 90, 90, 7};
    const Bytes v = {128, 128, 7, 240, 128, 7};
    Yuv420Planes planes{luma.data(), u.data(), v.data(), 5, 3};
    QImage image;
    ASSERT_TRUE(ConvertYuv420(planes, 0, 0, 4, 4, &image));
    EXPECT_EQ(image.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(3, 1), 0xFF000000u);
    EXPECT_EQ(image.pixel(1, 3), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(3, 2), convertedColour(81, 90, 128));

    // A picture cut out at an odd column keeps each pixel's own chroma.
    QImage cut;
    ASSERT_TRUE(ConvertYuv420(planes, 1, 1, 3, 3, &cut));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(cut.pixel(x, y), image.pixel(x + 1, y + 1)) << x << "," << y;
        }
    }

    const uchar* first = image.constBits();
    ASSERT_TRUE(ConvertYuv420(planes, 0, 0, 4, 4, &image));
    EXPECT_EQ(image.constBits(), first);
    // A picture handed out keeps its pixels while the next one is written.
    const QImage handedOut = image;
    planes.luma = luma.data() + 10;
    ASSERT_TRUE(ConvertYuv420(planes, 0, 0, 4, 2, &image));
    EXPECT_EQ(handedOut.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image.size(), QSize(4, 2));
    EXPECT_FALSE(ConvertYuv420(Yuv420Planes{}, 0, 0, 4, 4, &image));
}

// Encoded pictures of the pattern camera and their packets as the send side cuts them.
struct EncodedStream {
    std::vector<Bytes> pictures;
    std::vector<std::vector<Bytes>> packets;  // payloads (from the payload header on) and marker in front

    EncodedStream(int width, int height, int count) {
        VideoSendPipeline pipeline(nullptr, std::make_unique<PatternVideoCapture>());
        EXPECT_EQ(pipeline.SetUp(0, width, height, 0), (VideoSendPipeline::Failure{0, 0}));
        H263Packetizer packetizer(98, nullptr);
        for (int i = 0; i < count; ++i) {
            const int bytes = pipeline.NextPicture();
            EXPECT_GT(bytes, 0);
            pictures.emplace_back(pipeline.Encoded(), pipeline.Encoded() + bytes);
            std::vector<Bytes> cut;
            const H263Packetizer::Send send = [&](const RTP_Packet& packet) {
                Bytes payload(packet.data + 12, packet.data + packet.length);
                payload.insert(payload.begin(), static_cast<uint8_t>(packet.data[1] & 0x80 ? 1 : 0));
                cut.push_back(payload);
            };
            packetizer.WriteBufferL(pipeline.Encoded(), bytes, &send);
            packets.push_back(cut);
        }
    }
};

H263Reassembly::Result add(H263Reassembly& testling, const Bytes& packet) {
    return testling.Add(packet.data() + 1, static_cast<int>(packet.size()) - 1, packet[0] != 0);
}

using Result = H263Reassembly::Result;

TEST(H263Reassembly, RebuildsPicturesAndDropsWhatCannotBelongToOne) {
    const EncodedStream stream(352, 288, 2);
    const std::vector<Bytes>& first = stream.packets[0];
    const std::vector<Bytes>& second = stream.packets[1];
    ASSERT_GE(first.size(), 3u);

    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        std::vector<Result> results;
        Bytes picture;  // what the last packet completes; empty when nothing completes
    };
    std::vector<Case> cases;
    {
        Case whole{"whole picture in order", first, {}, stream.pictures[0]};
        whole.results.assign(first.size() - 1, Result::Taken);
        whole.results.push_back(Result::Complete);
        cases.push_back(whole);
    }
    cases.push_back(
        {"continuation before any start", {first[1], first[2]}, {Result::Dropped, Result::Dropped}, {}});
    {
        // A new start while a picture is half built: the half is thrown away.
        Case restart{
            "start in mid-picture", {first[0], first[1]}, {Result::Taken, Result::Taken}, stream.pictures[1]};
        for (size_t i = 0; i < second.size(); ++i) {
            restart.packets.push_back(second[i]);
            restart.results.push_back(i + 1 == second.size() ? Result::Complete : Result::Taken);
        }
        cases.push_back(restart);
    }
    {
        // A lost middle packet: the picture comes out shorter by exactly that packet's data.
        Case lost{"lost middle packet", {}, {}, {}};
        Bytes expected = stream.pictures[0];
        const size_t lostAt = 2 + H263Packetizer::kChunk;
        expected.erase(expected.begin() + static_cast<long>(lostAt),
                       expected.begin() + static_cast<long>(lostAt + first[1].size() - 3));
        for (size_t i = 0; i < first.size(); ++i) {
            if (i != 1) {
                lost.packets.push_back(first[i]);
                lost.results.push_back(i + 1 == first.size() ? Result::Complete : Result::Taken);
            }
        }
        lost.picture = expected;
        cases.push_back(lost);
    }
    {
        // A start code of a group of blocks (P = 1, then 1000 10..) continues the picture, and starts none.
        Bytes expected = {0, 0};
        expected.insert(expected.end(), first[0].begin() + 3, first[0].end());
        expected.insert(expected.end(), {0, 0, 0x88, 0x11});
        cases.push_back({"group of blocks",
                         {{1, 0x04, 0x00, 0x88, 0x11}, first[0], {1, 0x04, 0x00, 0x88, 0x11}},
                         {Result::Dropped, Result::Taken, Result::Complete},
                         expected});
    }
    // Payload headers that run past the payload: PLEN 31 extra header bytes, and a lone byte.
    cases.push_back(
        {"header past the end", {{1, 0x04, 0xF8, 0x11}, {1, 0x04}}, {Result::Dropped, Result::Dropped}, {}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        H263Reassembly testling(nullptr);
        std::vector<Result> results;
        for (const Bytes& packet : c.packets) {
            results.push_back(add(testling, packet));
        }
        EXPECT_EQ(results, c.results);
        if (!c.picture.empty()) {
            ASSERT_EQ(testling.Length(), static_cast<int>(c.picture.size()));
            EXPECT_EQ(Bytes(testling.Picture(), testling.Picture() + testling.Length()), c.picture);
        }
    }
}

TEST(H263Reassembly, NeverGrowsPastItsCapacity) {
    H263Reassembly testling(nullptr);
    Bytes packet(1 + 2 + 1440, 0x5A);
    packet[0] = 0;
    packet[1] = 0x04;
    packet[2] = 0;
    packet[3] = 0x80;
    EXPECT_EQ(add(testling, packet), Result::Taken);
    packet[1] = 0;
    for (int i = 0; i < 70; ++i) {
        add(testling, packet);
    }
    packet[0] = 1;
    EXPECT_EQ(add(testling, packet), Result::Complete);
    EXPECT_EQ(testling.Length(), H263Reassembly::kCapacity);
}

TEST(H264Depacketizer, HandsOnWholeUnitsOnlyAndBoundsEveryLength) {
    struct Case {
        const char* name;
        std::vector<Bytes> packets;  // marker in front
        std::vector<Bytes> units;
    };
    Bytes big(1 + 2 + 1400, 0x33);
    big[0] = 0;
    big[1] = 28;
    big[2] = 0x05;
    Bytes bigStart = big;
    bigStart[2] = 0x85;
    std::vector<Bytes> overflow{bigStart};
    for (int i = 0; i < 60; ++i) {
        overflow.push_back(big);
    }
    overflow.back()[0] = 1;
    const Case cases[] = {
        {"single unit", {{1, 0x65, 1, 2}}, {{0, 0, 1, 0x65, 1, 2}}},
        {"aggregate with a size past its end", {{1, 24, 0, 2, 0x41, 9, 0, 9, 0x41}}, {{0, 0, 1, 0x41, 9}}},
        {"fragments joined behind the rebuilt unit header",
         {{0, 0x7C, 0x85, 1, 2}, {0, 0x7C, 0x05, 3}, {1, 0x7C, 0x45, 4}},
         {{0, 0, 1, 0x65, 1, 2, 3, 4}}},
        {"fragment without its start", {{1, 0x7C, 0x45, 4}}, {}},
        {"fragments past the capacity", overflow, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        H264Depacketizer testling;
        std::vector<Bytes> units;
        for (const Bytes& packet : c.packets) {
            testling.Add(
                packet.data() + 1, static_cast<int>(packet.size()) - 1, packet[0] != 0,
                [&](const uint8_t* bytes, int length) { units.emplace_back(bytes, bytes + length); });
        }
        EXPECT_EQ(units, c.units);
    }
}

// The parser holds each picture until the next one starts: every picture comes out once, one call late, at
// the stream's size, and a size change shows in the very picture that has it.
TEST(H263Decoder, DecodesEachRebuiltPictureOnceOneCallLate) {
    const EncodedStream small(176, 144, 3);
    const EncodedStream large(352, 288, 2);
    H263Decoder testling(nullptr);
    ASSERT_EQ(testling.Open(), 0);
    std::vector<int> produced;
    std::vector<int> widths;
    for (const EncodedStream* stream : {&small, &large}) {
        for (const Bytes& picture : stream->pictures) {
            Bytes padded = picture;
            padded.resize(picture.size() + 64, 0);
            produced.push_back(testling.Decode(padded.data(), static_cast<int>(picture.size())));
            H263Decoder::Picture last;
            widths.push_back(testling.LastPicture(&last) ? last.width : 0);
        }
    }
    EXPECT_EQ(produced, (std::vector<int>{0, 1, 1, 1, 1}));
    EXPECT_EQ(widths, (std::vector<int>{0, 176, 176, 176, 352}));
    EXPECT_EQ(testling.MissingPlane(), -1);
    // The last picture shown so far is the first large one: its counter reads back.
    H263Decoder::Picture last;
    ASSERT_TRUE(testling.LastPicture(&last));
    EXPECT_EQ(last.height, 288);
    EXPECT_EQ(PatternVideoCapture::ReadCounter(last.planes.luma, last.planes.lumaStride, 352, 288), 0);
}

// A header that announces a larger size than the picture put out last: the picture keeps its own size, and
// converting it reads its planes only. A stream of another size goes on afterwards.
TEST(H263Decoder, APictureKeepsItsOwnSizeWhenALaterHeaderAnnouncesAnother) {
    H263Decoder testling(nullptr);
    ASSERT_EQ(testling.Open(), 0);
    Bytes trap = sizechange::picture();
    const int length = static_cast<int>(trap.size());
    trap.resize(trap.size() + 64, 0);
    EXPECT_GE(testling.Decode(trap.data(), length), 1);
    H263Decoder::Picture last;
    ASSERT_TRUE(testling.LastPicture(&last));
    EXPECT_EQ(QSize(last.width, last.height), QSize(sizechange::kPictureWidth, sizechange::kPictureHeight));
    QImage image;
    ASSERT_TRUE(ConvertYuv420(last.planes, 0, 0, last.width, last.height, &image));
    EXPECT_EQ(image.size(), QSize(sizechange::kPictureWidth, sizechange::kPictureHeight));

    const EncodedStream cif(352, 288, 3);
    for (const Bytes& picture : cif.pictures) {
        Bytes padded = picture;
        padded.resize(picture.size() + 64, 0);
        testling.Decode(padded.data(), static_cast<int>(picture.size()));
    }
    ASSERT_TRUE(testling.LastPicture(&last));
    EXPECT_EQ(QSize(last.width, last.height), QSize(352, 288));
}

}  // namespace
