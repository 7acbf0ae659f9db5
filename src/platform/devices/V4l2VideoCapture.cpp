/*
 * Opens a camera by index, negotiates a pixel format, and then copies frames out of kernel buffers
 * mapped into the process. `Open` must succeed first, then `SetFormat`, which restarts the stream
 * on each call, and only then does `Grab` deliver. The descriptor, the mappings and the streaming
 * flag are shared by these calls, and `stopStreaming` is the one place that tears the stream down,
 * whether from `Close`, from a new format or from a start that failed half way. `copyFrame` turns
 * the driver's padded rows into the tightly packed layout that `VideoFrameBytes` measures.
 */
#include "V4l2VideoCapture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace {

// Only a request: the driver may grant another number, so the loops go by the count it returns.
constexpr int kBufferCount = 3;

// Repeats the call while a signal interrupts it, so callers see only real results, with errno
// still set by the last try.
int xioctl(int fd, unsigned long request, void* argument) {
    int rc;
    do {
        rc = v4l2_ioctl(fd, request, argument);
    } while (rc == -1 && errno == EINTR);
    return rc;
}

// RGB24 maps to the BGR24 code because the format's bytes lie in the order blue, green, red.
uint32_t fourccOf(VideoFormat format) {
    switch (format) {
        case VideoFormat::I420:
            return V4L2_PIX_FMT_YUV420;
        case VideoFormat::YUY2:
            return V4L2_PIX_FMT_YUYV;
        case VideoFormat::RGB24:
            return V4L2_PIX_FMT_BGR24;
    }
    return 0;
}

}  // namespace

V4l2VideoCapture::V4l2VideoCapture(std::string deviceFolder) : deviceFolder_(std::move(deviceFolder)) {}

V4l2VideoCapture::~V4l2VideoCapture() {
    Close();
}

std::string V4l2VideoCapture::pathOf(int index) const {
    return deviceFolder_ + "/video" + std::to_string(index);
}

std::string V4l2VideoCapture::Describe(int index) {
    if (index < 0) {
        return "";
    }
    // Plain open: only the capability query is needed, not libv4l2's conversion set-up.
    const int fd = ::open(pathOf(index).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    v4l2_capability capability{};
    std::string name;
    if (::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        // The card name is a fixed array that may be filled to its end without a terminator, so
        // its length is bounded by the array's size.
        name.assign(reinterpret_cast<const char*>(capability.card),
                    strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
    }
    ::close(fd);
    return name;
}

// Closes an earlier camera first, so a failed call leaves nothing open. Each failure leaves its
// text in `openFailure_`, which `Close` does not touch.
bool V4l2VideoCapture::Open(int index) {
    Close();
    openFailure_.clear();
    if (index < 0) {
        openFailure_ = "camera " + std::to_string(index) + ": no such camera";
        return false;
    }
    const std::string path = pathOf(index);
    // Non-blocking, so that taking a buffer in `Grab` returns at once when none is filled; the
    // waiting is left to poll and its time-out.
    fd_ = v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        openFailure_ = path + ": " + std::error_code(errno, std::generic_category()).message();
        return false;
    }
    v4l2_capability capability{};
    const uint32_t needed = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    uint32_t capabilities = 0;
    std::string card;
    if (xioctl(fd_, VIDIOC_QUERYCAP, &capability) == 0) {
        // One camera can have several device nodes. When the driver reports per-node flags,
        // `device_caps` describes this node, while `capabilities` covers the whole device and
        // would also let through a node that gives no pictures.
        capabilities = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps
                                                                             : capability.capabilities;
        card.assign(reinterpret_cast<const char*>(capability.card),
                    strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
    }
    // A failed query leaves the flags at 0 and ends here too, then without a card name in the
    // text.
    if ((capabilities & needed) != needed) {
        openFailure_ =
            path + (card.empty() ? std::string() : " (" + card + ")") + ": not a camera that streams";
        Close();
        return false;
    }
    return true;
}

bool V4l2VideoCapture::SetFormat(VideoFormat format, int width, int height) {
    if (fd_ < 0) {
        return false;
    }
    // Drivers refuse a new format while buffers are allocated, so the old stream and its buffers
    // go first. A refusal below therefore leaves the camera open but not streaming.
    stopStreaming();
    v4l2_format wanted{};
    wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    wanted.fmt.pix.width = static_cast<uint32_t>(width);
    wanted.fmt.pix.height = static_cast<uint32_t>(height);
    wanted.fmt.pix.pixelformat = fourccOf(format);
    wanted.fmt.pix.field = V4L2_FIELD_NONE;
    // The driver may report success and still put another pixel format in the structure, so the
    // answer is compared with the request. The size may differ and is taken over below.
    if (xioctl(fd_, VIDIOC_S_FMT, &wanted) != 0 || wanted.fmt.pix.pixelformat != fourccOf(format)) {
        return false;
    }
    const int w = static_cast<int>(wanted.fmt.pix.width);
    const int h = static_cast<int>(wanted.fmt.pix.height);
    const int frameBytes = VideoFrameBytes(format, w, h);
    const int packedRow = format == VideoFormat::I420 ? w : frameBytes / h;
    const int stride = static_cast<int>(wanted.fmt.pix.bytesperline);
    if (frameBytes == 0) {
        return false;
    }
    format_ = format;
    width_ = w;
    height_ = h;
    // A driver may report a row length of 0 or one too short; the packed length is used then. For
    // YUY2 at width 640 the packed row is 1280 bytes: a reported 0 becomes 1280, while 1344 is
    // kept and means 64 bytes of padding a row.
    bytesPerLine_ = stride >= packedRow ? stride : packedRow;
    return startStreaming();
}

// Maps and queues every buffer before streaming is switched on, so the driver has somewhere to put
// the first frame. A failure after the request goes through `stopStreaming`, which undoes the part
// already done.
bool V4l2VideoCapture::startStreaming() {
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &request) != 0 || request.count == 0) {
        return false;
    }
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (xioctl(fd_, VIDIOC_QUERYBUF, &buffer) != 0) {
            stopStreaming();
            return false;
        }
        void* start =
            v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
        if (start == MAP_FAILED) {
            stopStreaming();
            return false;
        }
        // Stored before it is queued, so that a failure to queue still unmaps it. The position in
        // the vector equals the driver's buffer index, which `Grab` relies on.
        buffers_.push_back({start, buffer.length});
        if (xioctl(fd_, VIDIOC_QBUF, &buffer) != 0) {
            stopStreaming();
            return false;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0) {
        stopStreaming();
        return false;
    }
    streaming_ = true;
    return true;
}

// Switches the stream off, unmaps the buffers and then frees them in the driver, in that order
// because a mapped buffer is still in use. Works after a partial start and does nothing harmful
// when repeated.
void V4l2VideoCapture::stopStreaming() {
    if (fd_ >= 0 && streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    streaming_ = false;
    for (const Mapping& mapping : buffers_) {
        v4l2_munmap(mapping.start, mapping.length);
    }
    buffers_.clear();
    if (fd_ >= 0) {
        v4l2_requestbuffers release{};
        release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        release.memory = V4L2_MEMORY_MMAP;
        // The count left at 0 asks the driver to free its buffers. This runs even when streaming
        // never began, since a failed start may have allocated them.
        xioctl(fd_, VIDIOC_REQBUFS, &release);
    }
}

// Returns the packed frame's size without copying when the buffer is null or too small, so the
// caller can learn the size needed; -1 when the driver delivered too few bytes.
int V4l2VideoCapture::copyFrame(const uint8_t* frame, int bytesUsed, uint8_t* buffer, int capacity) const {
    const int frameBytes = VideoFrameBytes(format_, width_, height_);
    if (frameBytes > capacity || buffer == nullptr) {
        return frameBytes;
    }
    // Rows of each plane; a frame shorter than its rows is a driver fault and is not read past.
    const int packedRow = format_ == VideoFormat::I420 ? width_ : frameBytes / height_;
    // I420 at 640 x 480 makes 720 passes: 480 luma rows of 640 bytes, then 240 passes that copy
    // two chroma rows of 320 bytes each. That is 307200 + 153600 = 460800 bytes, the packed size.
    const int planeRows = format_ == VideoFormat::I420 ? height_ + height_ / 2 : height_;
    if (bytesPerLine_ == packedRow) {
        if (bytesUsed < frameBytes) {
            return -1;
        }
        std::memcpy(buffer, frame, static_cast<size_t>(frameBytes));
        return frameBytes;
    }
    // Planar 4:2:0 with padding: the chroma rows have half the stride and half the bytes.
    int read = 0;
    int written = 0;
    for (int row = 0; row < planeRows; ++row) {
        const bool chroma = format_ == VideoFormat::I420 && row >= height_;
        const int stride = chroma ? bytesPerLine_ / 2 : bytesPerLine_;
        const int bytes = chroma ? packedRow / 2 : packedRow;
        const int rowsOfThisWidth = chroma ? 2 : 1;
        for (int half = 0; half < rowsOfThisWidth; ++half) {
            // Checks only the bytes to be copied, not the padding, so a last row that comes
            // without its padding is still accepted.
            if (read + bytes > bytesUsed) {
                return -1;
            }
            std::memcpy(buffer + written, frame + read, static_cast<size_t>(bytes));
            read += stride;
            written += bytes;
        }
    }
    return written;
}

int V4l2VideoCapture::Grab(uint8_t* buffer, int capacity, int timeoutMs) {
    if (fd_ < 0 || !streaming_) {
        return -1;
    }
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, timeoutMs);
    if (ready == 0) {
        return 0;
    }
    if (ready < 0) {
        // A wait cut short by a signal counts as no frame yet, not as a failed device.
        return errno == EINTR ? 0 : -1;
    }
    v4l2_buffer filled{};
    filled.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    filled.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_DQBUF, &filled) != 0) {
        return errno == EAGAIN ? 0 : -1;
    }
    int result = -1;
    if (filled.index < buffers_.size()) {
        const Mapping& mapping = buffers_[filled.index];
        const int used = static_cast<int>(std::min<size_t>(filled.bytesused, mapping.length));
        result = copyFrame(static_cast<const uint8_t*>(mapping.start), used, buffer, capacity);
    }
    // Handed back whether or not the copy succeeded; a buffer that is kept is lost to the driver,
    // and the stream would stall once all were taken.
    xioctl(fd_, VIDIOC_QBUF, &filled);
    return result;
}

// The buffers are released first because that needs the descriptor. Setting it to -1 makes a
// second call, such as the destructor's, do nothing.
void V4l2VideoCapture::Close() {
    stopStreaming();
    if (fd_ >= 0) {
        v4l2_close(fd_);
        fd_ = -1;
    }
}

std::unique_ptr<VideoCaptureDevice> V4l2VideoCaptureFactory::CreateCapture() {
    return std::make_unique<V4l2VideoCapture>(deviceFolder_);
}
