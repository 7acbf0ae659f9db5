#pragma once

#include "VideoCaptureDevice.h"
#include "VideoCaptureFactory.h"

#include <string>
#include <vector>

/// A camera through Video4Linux2, by way of libv4l2 so that cameras which only offer other formats (MJPEG,
/// Bayer, ...) are converted to the ones asked for. Device index n is /dev/video<n>. Frames come by
/// memory-mapped streaming with 3 buffers; the size the driver picks is taken as it is.
///
/// Thread: one thread at a time; `Grab` waits at most its time-out (poll).
class V4l2VideoCapture : public VideoCaptureDevice {
public:
    /// The device folder is "/dev" except in tests.
    explicit V4l2VideoCapture(std::string deviceFolder = "/dev");
    ~V4l2VideoCapture() override;
    V4l2VideoCapture(const V4l2VideoCapture&) = delete;
    V4l2VideoCapture& operator=(const V4l2VideoCapture&) = delete;

    std::string Describe(int index) override;
    bool Open(int index) override;
    /// The device's path with the system's words, or with its card's name when it takes no pictures.
    std::string OpenFailure() const override { return openFailure_; }
    bool SetFormat(VideoFormat format, int width, int height) override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    VideoFormat Format() const override { return format_; }
    int Grab(uint8_t* buffer, int capacity, int timeoutMs) override;
    void Close() override;

private:
    struct Mapping {
        void* start = nullptr;
        size_t length = 0;
    };

    std::string pathOf(int index) const;
    bool startStreaming();
    void stopStreaming();
    /// Copies one frame row by row, dropping the driver's row padding.
    int copyFrame(const uint8_t* frame, int bytesUsed, uint8_t* buffer, int capacity) const;

    std::string deviceFolder_;
    std::string openFailure_;
    int fd_ = -1;
    bool streaming_ = false;
    std::vector<Mapping> buffers_;
    VideoFormat format_ = VideoFormat::I420;
    int width_ = 0;
    int height_ = 0;
    int bytesPerLine_ = 0;
};

/// Makes V4L2 cameras.
class V4l2VideoCaptureFactory : public VideoCaptureFactory {
public:
    /// The device folder is "/dev" except in tests.
    explicit V4l2VideoCaptureFactory(std::string deviceFolder = "/dev")
        : deviceFolder_(std::move(deviceFolder)) {}
    std::unique_ptr<VideoCaptureDevice> CreateCapture() override;

private:
    std::string deviceFolder_;
};
