#pragma once

#include "VideoCaptureDevice.h"
#include "VideoCaptureFactory.h"

#include <cstdint>
#include <set>
#include <vector>

/// A synthetic camera: a moving picture that is different left from right and top from bottom, so a
/// mirrored or flipped picture shows, with the frame counter drawn in as a row of black and white cells
/// along the bottom, so that a picture can be matched to its frame after encoding.
///
/// The picture: red rises from left to right and blue from top to bottom, a white block sits in the upper
/// left quarter, a green bar moves right by 4 pixels a frame, and the counter's 16 cells (bit 15 first)
/// lie on a black band at the bottom.
///
/// Options let a test stand in for the cameras that refuse: no device, only some formats, a size of its
/// own, frames too big for the grabber. Thread: one thread at a time; it never blocks.
class PatternVideoCapture : public VideoCaptureDevice {
public:
    /// What a real camera would report about a frame far too big to be a picture (one byte more than the
    /// largest 704 x 576 x 3 frame the engine takes).
    static constexpr int kOversizeBytes = 704 * 576 * 3 + 1;
    static constexpr int kCounterCells = 16;

    struct Options {
        /// Index of the one device there is; -1 for none.
        int deviceIndex = 0;
        /// Formats taken; others are refused.
        std::vector<VideoFormat> formats{VideoFormat::I420, VideoFormat::YUY2, VideoFormat::RGB24};
        /// The size the device delivers whatever is asked; 0 x 0 delivers the size asked.
        int fixedWidth = 0;
        int fixedHeight = 0;
        /// Grabs (counted from 0) that report a frame of kOversizeBytes.
        std::set<int> oversizeGrabs;
    };

    PatternVideoCapture();
    explicit PatternVideoCapture(Options options);

    std::string Describe(int index) override;
    bool Open(int index) override;
    bool SetFormat(VideoFormat format, int width, int height) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    VideoFormat Format() const override { return format_; }
    int Grab(uint8_t* buffer, int capacity, int timeoutMs) override;
    void Close() override;

    /// Grabs made so far (the counter of the next frame).
    int Grabs() const { return grabs_; }

    /// Draws frame number counter in the format at the size into out (VideoFrameBytes bytes).
    static void Draw(VideoFormat format, int width, int height, int counter, uint8_t* out);
    /// The picture's colour at a pixel, as red, green, blue.
    static void ColourAt(int x, int y, int width, int height, int counter, uint8_t rgb[3]);
    /// Reads the counter back from a luma plane of the given size (stride = bytes per row); a picture
    /// that went through a lossy codec still reads right.
    static int ReadCounter(const uint8_t* luma, int stride, int width, int height);
    /// Where the counter's cells are: the cell size, the band's top row and the first cell's left column.
    static int CellSize(int width);
    static int BandTop(int width, int height);

private:
    Options options_;
    bool open_ = false;
    bool formatSet_ = false;
    VideoFormat format_ = VideoFormat::I420;
    int width_ = 0;
    int height_ = 0;
    int grabs_ = 0;
};

/// Makes pattern cameras with the given options.
class PatternVideoCaptureFactory : public VideoCaptureFactory {
public:
    PatternVideoCaptureFactory() = default;
    explicit PatternVideoCaptureFactory(PatternVideoCapture::Options options)
        : options_(std::move(options)) {}
    std::unique_ptr<VideoCaptureDevice> CreateCapture() override;

private:
    PatternVideoCapture::Options options_;
};
