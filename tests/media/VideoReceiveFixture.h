#pragma once

#include "VideoPeerSocket.h"

#include "base/ZMutex.h"
#include "call/NullVandrelCallback.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelMYCandidate.h"
#include "call/VandrelVideoLink.h"
#include "media/VideoFrameSink.h"
#include "media/VideoOutput.h"
#include "media/XVideoPlayer.h"
#include "net/STUNMessage.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZConnection.h"
#include "platform/devices/PatternVideoCapture.h"
#include "platform/devices/VideoColour.h"

#include <QImage>

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The receiving half of a video call for the tests: what the session would lend the receive thread, a sink
// that keeps the pictures, and the peer's side of the checks.
namespace videoreceive {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr const char* kPeerName = "PEERVIDEO0123456";

inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class RecordingCallback : public NullVandrelCallback {
public:
    void OnVideoError(const ZString&, int reason, int detail) override {
        std::lock_guard<std::mutex> lock(mutex_);
        errors_.emplace_back(reason, detail);
    }
    std::vector<std::pair<int, int>> errors() {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<int, int>> errors_;
};

// Keeps the latest peer picture (as a view would) and where each picture's pixels lay.
class RecordingSink : public VideoFrameSink {
public:
    void OnLocalPicture(const QImage&) override {}
    void OnPeerPicture(const QImage& picture) override {
        std::lock_guard<std::mutex> lock(mutex_);
        latest_ = picture;
        buffers_.insert(picture.constBits());
        ++count_;
    }
    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    QImage latest() {
        std::lock_guard<std::mutex> lock(mutex_);
        return latest_.copy();
    }
    size_t buffers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return buffers_.size();
    }

private:
    std::mutex mutex_;
    QImage latest_;
    std::set<const uchar*> buffers_;
    int count_ = 0;
};

// The receiving half of a call without the session: the pieces the session owns, on 127.0.0.1, with the
// engine's log lines caught on a loopback syslog port.
struct ReceivingCall {
    VideoPeerSocket logHost;
    ZConnection connection{true, "127.0.0.1", logHost.portText().c_str()};
    ZMutex mutex;
    VandrelCandidateTables candidates;
    VandrelMYCandidate mine{"127.0.0.1", "0", "udp", "1.0", "local", "0", "0", 0};
    UDPSTUNSocket socket{&connection, "127.0.0.1"};
    VandrelVideoLink link;
    VideoOutput output;
    RecordingSink sink;
    RecordingCallback callback;
    std::vector<std::string> logLines;

    ReceivingCall() {
        connection.Start();
        std::lock_guard<ZMutex> lock(mutex);
        candidates.AddVideoCandidate(std::make_unique<VandrelCandidate>(
            "udp", "1.0", kPeerName, "PASS0123456789AB", "local", "0", "0", "127.0.0.1", "9", 0));
    }

    XVideoPlayer::Links links(int videoCodec = 0) {
        XVideoPlayer::Links links;
        links.connection = &connection;
        links.callback = &callback;
        links.sessionId = "c2345";
        links.mutex = &mutex;
        links.candidates = &candidates;
        links.my_video_candidate = &mine;
        links.rtp_video_socket = &socket;
        links.link = &link;
        links.output = &output;
        links.videoCodec = videoCodec;
        links.payloadId = 98;
        return links;
    }

    sockaddr_in destination() {
        ZString address;
        ZString port;
        socket.GetLocalSocketAddress(&address, &port);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(std::stoi(port.c_str())));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return to;
    }

    int countLog(const std::string& text) {
        for (const std::string& line : logHost.drainText()) {
            logLines.push_back(line);
        }
        int count = 0;
        for (const std::string& line : logLines) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }
};

inline Bytes wire(const ZString& datagram) {
    return Bytes(datagram.data, datagram.data + datagram.length);
}

// A check from the peer to our video candidate: USERNAME = our name, then the sender's.
inline STUNMessage check(const ZString& ours, const char* theirs) {
    STUNMessage message(STUNMessage::kBindingRequest);
    ZString username(ours);
    username.Append(ZString(theirs));
    message.AddUsername(username.c_str());
    return message;
}

// Sends a paired check from the socket and returns the answer (empty when none came).
inline Bytes pair(ReceivingCall& call, const VideoPeerSocket& from, const char* theirs = kPeerName,
                  std::chrono::milliseconds wait = 5s) {
    const STUNMessage ping = check(call.mine.c_username, theirs);
    from.sendTo(call.destination(), wire(ping));
    return from.read(wait);
}

// Luma PSNR of a received picture against the pattern frame whose counter it shows; -1 when the counter
// does not read.
inline double lumaPsnr(const QImage& picture) {
    const int width = picture.width();
    const int height = picture.height();
    Bytes luma(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb rgb = picture.pixel(x, y);
            luma[static_cast<size_t>(y * width + x)] = LumaOf(qRed(rgb), qGreen(rgb), qBlue(rgb));
        }
    }
    const int counter = PatternVideoCapture::ReadCounter(luma.data(), width, width, height);
    if (counter < 0) {
        return -1;
    }
    double squares = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t rgb[3];
            PatternVideoCapture::ColourAt(x, y, width, height, counter, rgb);
            const double error = luma[static_cast<size_t>(y * width + x)] - LumaOf(rgb[0], rgb[1], rgb[2]);
            squares += error * error;
        }
    }
    const double meanSquare = squares / (width * height);
    return meanSquare == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / meanSquare);
}

}  // namespace videoreceive
