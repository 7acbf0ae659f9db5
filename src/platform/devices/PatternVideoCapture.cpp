/*
 * Computes each picture from the frame number alone, so the same number, size and format give the
 * same bytes. Open and then SetFormat must succeed before Grab, which numbers the frame, works out
 * its size and has Draw fill the buffer pixel by pixel from ColourAt. ReadCounter goes the other
 * way and samples the luma at the centres of the cells that ColourAt painted.
 */
#include "PatternVideoCapture.h"

#include "VideoColour.h"

#include <algorithm>
#include <cstring>

namespace {

uint8_t lumaOf(const uint8_t rgb[3]) {
    return LumaOf(rgb[0], rgb[1], rgb[2]);
}
uint8_t blueDifferenceOf(const uint8_t rgb[3]) {
    return BlueDifferenceOf(rgb[0], rgb[1], rgb[2]);
}
uint8_t redDifferenceOf(const uint8_t rgb[3]) {
    return RedDifferenceOf(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

PatternVideoCapture::PatternVideoCapture() = default;

PatternVideoCapture::PatternVideoCapture(Options options) : options_(std::move(options)) {}

std::string PatternVideoCapture::Describe(int index) {
    return index == options_.deviceIndex ? "Test pattern" : "";
}

bool PatternVideoCapture::Open(int index) {
    // The first test matters for Open(-1), which would otherwise match the deviceIndex of -1 that
    // means no device.
    open_ = options_.deviceIndex >= 0 && index == options_.deviceIndex;
    formatSet_ = false;
    grabs_ = 0;
    return open_;
}

bool PatternVideoCapture::SetFormat(VideoFormat format, int width, int height) {
    if (!open_ ||
        std::find(options_.formats.begin(), options_.formats.end(), format) == options_.formats.end()) {
        return false;
    }
    const int w = options_.fixedWidth > 0 ? options_.fixedWidth : width;
    const int h = options_.fixedHeight > 0 ? options_.fixedHeight : height;
    // A size of zero bytes refuses the request before any field changes, so an earlier format
    // stays in force.
    if (VideoFrameBytes(format, w, h) == 0) {
        return false;
    }
    format_ = format;
    width_ = w;
    height_ = h;
    formatSet_ = true;
    return true;
}

int PatternVideoCapture::Grab(uint8_t* buffer, int capacity, int /*timeoutMs*/) {
    if (!open_ || !formatSet_) {
        return -1;
    }
    // The number is used up even when the frame is oversize or does not fit, so the later frames
    // keep their place in the count.
    const int grab = grabs_++;
    if (options_.oversizeGrabs.count(grab) != 0) {
        return kOversizeBytes;
    }
    const int bytes = VideoFrameBytes(format_, width_, height_);
    // A buffer that is null or too small is left untouched, yet the full size is still returned:
    // the caller must compare the result with its capacity.
    if (buffer != nullptr && bytes <= capacity) {
        Draw(format_, width_, height_, grab, buffer);
    }
    return bytes;
}

void PatternVideoCapture::Close() {
    open_ = false;
    formatSet_ = false;
}

int PatternVideoCapture::CellSize(int width) {
    // A width of 640 gives cells of 32 pixels; the 16 cells and the half cell before them then
    // take 528 pixels.
    return std::max(2, width / 20);
}

int PatternVideoCapture::BandTop(int width, int height) {
    return height - 2 * CellSize(width);
}

void PatternVideoCapture::ColourAt(int x, int y, int width, int height, int counter, uint8_t rgb[3]) {
    const int cell = CellSize(width);
    const int bandTop = BandTop(width, height);
    if (y >= bandTop) {
        // The counter: cells on a black band, half a cell in from the band's edges.
        const int row = y - bandTop;
        // Division truncates towards zero, so pixels left of the first cell also get index 0; that
        // is why inCell tests x as well.
        const int index = (x - cell / 2) / cell;
        const bool inCell =
            row >= cell / 2 && row < cell / 2 + cell && x >= cell / 2 && index < kCounterCells;
        // Cell 0 shows bit 15, so counter 5 lights cells 13 and 15. Testing inCell first keeps the
        // shift from seeing an index above 15.
        const bool on = inCell && ((counter >> (kCounterCells - 1 - index)) & 1) != 0;
        const uint8_t level = on ? 255 : 0;
        rgb[0] = rgb[1] = rgb[2] = level;
        return;
    }
    if (x >= width / 8 && x < width / 8 + width / 4 && y >= height / 8 && y < height / 8 + height / 4) {
        rgb[0] = rgb[1] = rgb[2] = 255;
        return;
    }
    const int barWidth = std::max(2, width / 16);
    const int barLeft = (counter * 4) % width;
    // Adding width keeps the remainder from going negative, which lets the bar wrap round the
    // right edge. At width 640 the bar is 40 wide; in frame 155 it starts at 620, and x = 5 gives
    // 25, still inside it.
    const int fromBar = (x - barLeft + width) % width;
    if (fromBar < barWidth) {
        rgb[0] = 0;
        rgb[1] = 255;
        rgb[2] = 0;
        return;
    }
    // The max keeps a picture one pixel wide or high from dividing by zero.
    rgb[0] = static_cast<uint8_t>(255 * x / std::max(1, width - 1));
    rgb[1] = 64;
    rgb[2] = static_cast<uint8_t>(255 * y / std::max(1, height - 1));
}

void PatternVideoCapture::Draw(VideoFormat format, int width, int height, int counter, uint8_t* out) {
    uint8_t rgb[3];
    switch (format) {
        case VideoFormat::RGB24:
            for (int y = 0; y < height; ++y) {
                uint8_t* row = out + static_cast<size_t>(y) * width * 3;
                for (int x = 0; x < width; ++x) {
                    ColourAt(x, y, width, height, counter, rgb);
                    // Bytes go out blue first and red last, the reverse of the order in rgb.
                    row[3 * x] = rgb[2];
                    row[3 * x + 1] = rgb[1];
                    row[3 * x + 2] = rgb[0];
                }
            }
            return;
        case VideoFormat::I420: {
            uint8_t* lumaPlane = out;
            uint8_t* uPlane = out + width * height;
            uint8_t* vPlane = uPlane + (width / 2) * (height / 2);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    ColourAt(x, y, width, height, counter, rgb);
                    lumaPlane[y * width + x] = lumaOf(rgb);
                    // Each 2 x 2 block takes its colour from its upper left pixel, without
                    // averaging.
                    if (x % 2 == 0 && y % 2 == 0) {
                        const int at = (y / 2) * (width / 2) + x / 2;
                        uPlane[at] = blueDifferenceOf(rgb);
                        vPlane[at] = redDifferenceOf(rgb);
                    }
                }
            }
            return;
        }
        case VideoFormat::YUY2:
            for (int y = 0; y < height; ++y) {
                uint8_t* row = out + static_cast<size_t>(y) * width * 2;
                for (int x = 0; x < width; x += 2) {
                    uint8_t right[3];
                    ColourAt(x, y, width, height, counter, rgb);
                    // Two pixels share four bytes: each has its own luma, and the left one gives
                    // the colour for both.
                    ColourAt(x + 1, y, width, height, counter, right);
                    row[2 * x] = lumaOf(rgb);
                    row[2 * x + 1] = blueDifferenceOf(rgb);
                    row[2 * x + 2] = lumaOf(right);
                    row[2 * x + 3] = redDifferenceOf(rgb);
                }
            }
            return;
    }
}

int PatternVideoCapture::ReadCounter(const uint8_t* luma, int stride, int width, int height) {
    const int cell = CellSize(width);
    // The first half cell skips the band's margin, the second reaches the middle of the cells,
    // where blurred edges disturb least. At 640 x 480 this is row 448, with the first cell read at
    // x = 32.
    const int y = BandTop(width, height) + cell / 2 + cell / 2;
    int counter = 0;
    for (int i = 0; i < kCounterCells; ++i) {
        const int x = cell / 2 + i * cell + cell / 2;
        // The first cell read ends up as bit 15. Only 16 bits are drawn, so frame 65537 reads back
        // as 1.
        counter = (counter << 1) | (luma[y * stride + x] > 128 ? 1 : 0);
    }
    return counter;
}

std::unique_ptr<VideoCaptureDevice> PatternVideoCaptureFactory::CreateCapture() {
    // Each camera gets its own copy of the options and counts its grabs from 0.
    return std::make_unique<PatternVideoCapture>(options_);
}
