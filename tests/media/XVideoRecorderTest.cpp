#include "H263TestDecoder.h"
#include "support/TestSupport.h"

#include "base/ZMutex.h"
#include "base/ZTime.h"
#include "call/NullVandrelCallback.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelContext.h"
#include "call/VandrelMYCandidate.h"
#include "call/VandrelSession.h"
#include "call/VandrelVideoLink.h"
#include "call/VandrelVideoPayload.h"
#include "media/VideoFrameSink.h"
#include "media/XVideoRecorder.h"
#include "net/STUNMessage.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZConnection.h"
#include "platform/devices/PatternVideoCapture.h"
#include "platform/devices/V4l2VideoCapture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The defaulted equality lets a whole list of reported errors be compared in one expectation,
// which checks their number and order as well as their values.
struct VideoError {
    int reason;
    int code;
    bool operator==(const VideoError&) const = default;
};

// Errors are written by whichever thread reports them and read by the test's thread, so both sides
// take the mutex. The readers return copies, which stay valid after the lock is released.
class RecordingCallback : public NullVandrelCallback {
public:
    void OnVideoError(const ZString& sessionId, int reason, int detail) override {
        std::lock_guard<std::mutex> lock(mutex_);
        session_ = sessionId.c_str();
        errors_.push_back({reason, detail});
    }
    ZString GetJid() override { return ZString("me@example.org/res"); }

    std::vector<VideoError> errors() {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }
    std::string session() {
        std::lock_guard<std::mutex> lock(mutex_);
        return session_;
    }

private:
    std::mutex mutex_;
    std::vector<VideoError> errors_;
    std::string session_;
};

// Keeps just the size of each picture, not its pixels, so a long run costs little memory. A
// failure text stays empty until a camera failure is reported, and a later one replaces it.
class RecordingFrameSink : public VideoFrameSink {
public:
    void OnLocalPicture(const QImage& picture) override {
        std::lock_guard<std::mutex> lock(mutex_);
        sizes_.push_back(picture.size());
    }
    void OnCameraFailure(const std::string& failure) override {
        std::lock_guard<std::mutex> lock(mutex_);
        cameraFailure_ = failure;
    }
    std::vector<QSize> sizes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sizes_;
    }
    std::string cameraFailure() {
        std::lock_guard<std::mutex> lock(mutex_);
        return cameraFailure_;
    }

private:
    std::mutex mutex_;
    std::vector<QSize> sizes_;
    std::string cameraFailure_;
};

// The peer's video socket on 127.0.0.1: what the recorder sends, sorted by kind.
class PeerSocket {
public:
    struct Datagram {
        Bytes bytes;
        sockaddr_in from;
    };

    // The port is left at zero in the bind, so the kernel picks a free one and tests running side
    // by side do not collide. The chosen port is known only after getsockname reads it back.
    PeerSocket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~PeerSocket() { ::close(fd_); }
    int port() const { return port_; }
    std::string portText() const { return std::to_string(port_); }

    // Reads until done says so or the time runs out; false on time-out.
    bool readUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        // The limit covers the whole call: the time left is worked out again on every round, so a
        // steady stream of datagrams cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd waiting{fd_, POLLIN, 0};
            // A time-out and an interrupted poll both lead back to the loop's head, where the
            // condition gets one more look before the deadline decides.
            if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            Datagram datagram{Bytes(4096), {}};
            socklen_t length = sizeof datagram.from;
            const ssize_t n = ::recvfrom(fd_, datagram.bytes.data(), datagram.bytes.size(), 0,
                                         reinterpret_cast<sockaddr*>(&datagram.from), &length);
            if (n <= 0) {
                continue;
            }
            datagram.bytes.resize(static_cast<size_t>(n));
            // Sorting goes by the leading bytes. 0x80 is an RTP version 2 header without padding,
            // extension or contributing sources. Twelve bytes starting 0x81 0xCE are RTCP
            // payload-specific feedback (type 206) with format 1, a picture loss indication.
            // Everything else lands in checks, so a test that needs a real STUN message parses it
            // and looks at its type.
            if (datagram.bytes[0] == 0x80) {
                video.push_back(datagram);
            } else if (n == 12 && datagram.bytes[0] == 0x81 && datagram.bytes[1] == 0xCE) {
                pictureLoss.push_back(datagram);
            } else {
                checks.push_back(datagram);
            }
        }
        return true;
    }

    // The three lists keep arrival order and are not emptied between reads, so a later condition
    // also counts datagrams that came in during an earlier wait.
    std::vector<Datagram> video;
    std::vector<Datagram> pictureLoss;
    std::vector<Datagram> checks;

private:
    int fd_ = -1;
    int port_ = 0;
};

// A call's video half without the session: the pieces the session will own, on 127.0.0.1.
struct CallVideo {
    // Guards the candidates and the link, which the recorder's thread and the test share. A test
    // locks it before touching either once a recorder is running.
    ZMutex mutex;
    VandrelCandidateTables candidates;
    VandrelMYCandidate mine{"127.0.0.1", "0", "udp", "1.0", "local", "0", "0", 0};
    UDPSTUNSocket socket{nullptr};
    VandrelVideoLink link;
    PatternVideoCaptureFactory cameras;
    RecordingCallback callback;
    RecordingFrameSink sink;

    explicit CallVideo(PatternVideoCapture::Options options = {}) : cameras(std::move(options)) {}

    // The table takes ownership of the candidate. The returned pointer is for comparing and for
    // electing, must not be deleted, and is taken before the move because the unique_ptr is null
    // afterwards.
    VandrelCandidate* addPeer(const std::string& address, const std::string& port,
                              const char* protocol = "udp") {
        auto candidate = std::make_unique<VandrelCandidate>(
            protocol, "1.0", "PEERVIDEO0123456", "PASS0123456789AB", "local", "0", "0", address.c_str(),
            port.c_str(), ZTime::Microseconds());
        VandrelCandidate* raw = candidate.get();
        std::lock_guard<ZMutex> lock(mutex);
        candidates.AddVideoCandidate(std::move(candidate));
        return raw;
    }

    // Hands out addresses of this object's own members, so the object must stay alive and in place
    // until the recorder is gone. A test may change single fields of the result before starting a
    // recorder with it.
    XVideoRecorder::Links links(int videoCodec = 0, int payloadId = 98) {
        XVideoRecorder::Links links;
        links.callback = &callback;
        links.sessionId = "c2345";
        links.mutex = &mutex;
        links.candidates = &candidates;
        links.my_video_candidate = &mine;
        links.rtp_video_socket = &socket;
        links.link = &link;
        links.cameras = &cameras;
        links.frameSink = &sink;
        links.videoCodec = videoCodec;
        links.payloadId = payloadId;
        links.allowLoopback = true;
        return links;
    }
};

// Looks at the condition before the clock, so one that turns true during the last sleep still
// counts. The condition runs on the calling thread without any lock and has to take those it needs
// itself.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(XVideoRecorder, ChecksAndPictureLossBeforeElectionThenPicturesWithTheNegotiatedId) {
    CallVideo call;
    PeerSocket peer;
    VandrelCandidate* candidate = call.addPeer("127.0.0.1", peer.portText());
    // The id 34 differs from the helper's default of 98, so finding it in the packets shows that
    // the given id was used.
    XVideoRecorder recorder(call.links(0, 34));

    ASSERT_TRUE(peer.readUntil([&] { return !peer.checks.empty() && !peer.pictureLoss.empty(); }));
    // Nothing is sent as video before a candidate is elected.
    EXPECT_TRUE(peer.video.empty());
    const STUNMessage check(ZString(reinterpret_cast<const char*>(peer.checks[0].bytes.data()),
                                    static_cast<int>(peer.checks[0].bytes.size())));
    EXPECT_EQ(check.GetType(), STUNMessage::kBindingRequest);
    ZString username(64);
    ASSERT_EQ(check.GetUsername(&username), 1);
    // The user name of a check is the peer's name followed directly by our own, with no separator.
    EXPECT_EQ(std::string(username.c_str()), std::string("PEERVIDEO0123456") + call.mine.c_username.c_str());
    // The length field counts 32-bit words minus one: 12 bytes are 3 words, hence 2. The sender's
    // and the media source's identifiers follow, and both are the same four bytes here.
    EXPECT_EQ(peer.pictureLoss[0].bytes,
              (Bytes{0x81, 0xCE, 0x00, 0x02, 0xA0, 0xA9, 0x6A, 0x27, 0xA0, 0xA9, 0x6A, 0x27}));

    // The check is remembered with its destination: its answer counts from there and from nowhere else.
    {
        std::lock_guard<ZMutex> lock(call.mutex);
        // The check's source is the recorder's own socket, which makes it a handy real address
        // that the check was not sent to.
        sockaddr_in elsewhere = peer.checks[0].from;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_port = htons(static_cast<uint16_t>(peer.port()));
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The order matters. The wrong address must find nothing and must also leave the record in
        // place, the right one then finds the candidate and uses the record up, and a repeated
        // answer finds nothing.
        EXPECT_EQ(call.link.MatchAnswer(check, elsewhere), nullptr);
        EXPECT_EQ(call.link.MatchAnswer(check, from), candidate);
        EXPECT_EQ(call.link.MatchAnswer(check, from), nullptr);
        // This write is the election: from here on the recorder has a destination for its
        // pictures.
        call.link.current_video_candidate = candidate;
    }

    // Pictures follow: all with id 34, and the first whole pictures decode at the camera's size.
    std::vector<std::vector<Bytes>> pictures;
    // The condition runs again after every datagram, so the grouping starts afresh each time
    // instead of adding the same packets twice. The 12-byte RTP header is cut off, and the marker
    // bit, the top bit of the second byte, closes a picture. Packets after the last marker belong
    // to an unfinished picture and are left out.
    ASSERT_TRUE(peer.readUntil([&] {
        pictures.clear();
        std::vector<Bytes> payloads;
        for (const auto& packet : peer.video) {
            payloads.emplace_back(packet.bytes.begin() + 12, packet.bytes.end());
            if ((packet.bytes[1] & 0x80) != 0) {
                pictures.push_back(payloads);
                payloads.clear();
            }
        }
        return pictures.size() >= 3;
    }));
    for (const auto& packet : peer.video) {
        // The mask drops the marker bit: the last packet of a picture carries 0xA2, which is 128 +
        // 34, and still yields 34.
        EXPECT_EQ(packet.bytes[1] & 0x7F, 34);
    }
    H263TestDecoder decoder;
    H263TestDecoder::Picture decoded;
    // The decoder is new and holds no reference picture, so the first picture sent has to be
    // decodable by itself.
    const Bytes first = H263TestDecoder::Rebuild(pictures[0]);
    ASSERT_TRUE(decoder.Decode(first.data(), static_cast<int>(first.size()), &decoded));
    EXPECT_EQ(decoded.width, 176);
    EXPECT_EQ(decoded.height, 144);
    EXPECT_EQ(recorder.CaptureWidth(), 176);
    EXPECT_TRUE(waitFor([&] { return call.sink.sizes().size() >= 3; }));
    EXPECT_EQ(call.sink.sizes().front(), QSize(176, 144));
    EXPECT_TRUE(call.callback.errors().empty());
}

TEST(XVideoRecorder, ChecksGoOnlyToUsableUdpCandidates) {
    CallVideo call;
    PeerSocket peer;
    PeerSocket refused;
    // The three unusable candidates share one port, so a single socket catches a datagram meant
    // for any of them: one has the wrong protocol, one has already failed, and one has the
    // unspecified address, which Linux would deliver to this machine.
    VandrelCandidate* tcp = call.addPeer("127.0.0.1", refused.portText(), "tcp");
    VandrelCandidate* failed = call.addPeer("127.0.0.1", refused.portText());
    failed->availability = VandrelCandidate::kAnsweredWithError;
    call.addPeer("0.0.0.0", refused.portText());
    call.addPeer("127.0.0.1", peer.portText());
    XVideoRecorder recorder(call.links());

    // Two rounds reach the usable candidate; nothing reaches the others.
    ASSERT_TRUE(peer.readUntil([&] { return peer.checks.size() >= 2; }, 15s));
    // A condition that is never true turns the read into a drain of 100 ms, and its false result
    // is expected. It comes after two checks reached the usable peer, so the recorder has had its
    // chance to send to the others.
    refused.readUntil([] { return false; }, 100ms);
    EXPECT_TRUE(refused.checks.empty());
    EXPECT_TRUE(refused.pictureLoss.empty());
    std::lock_guard<ZMutex> lock(call.mutex);
    // The TCP candidate is passed over, not marked as failed: its state is still the initial one.
    EXPECT_EQ(tcp->availability, VandrelCandidate::kNotAnswered);
}

TEST(XVideoRecorder, PictureLossGoesToTheVerifiedAddressTwiceASecond) {
    CallVideo call;
    PeerSocket peer;
    XVideoRecorder recorder(call.links());
    {
        // No candidate exists in this test, so the address in the link is the one place a request
        // can go to, and checks and video must stay absent.
        std::lock_guard<ZMutex> lock(call.mutex);
        call.link.his_video_address = "127.0.0.1";
        call.link.his_video_port = ZString(peer.portText().c_str());
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(peer.readUntil([&] { return peer.pictureLoss.size() >= 3; }));
    // At most one request per 500 ms after the first.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_TRUE(peer.checks.empty());
    EXPECT_TRUE(peer.video.empty());
}

TEST(XVideoRecorder, SetUpFailuresAreReportedAndEndTheThread) {
    struct Case {
        const char* name;
        PatternVideoCapture::Options options;
        int videoCodec;
        VideoError expected;
    };
    PatternVideoCapture::Options noDevice;
    noDevice.deviceIndex = -1;
    PatternVideoCapture::Options noFormat;
    noFormat.formats = {};
    // Reason 11 stands for the camera and 12 for the encoder, while the code tells the causes
    // apart: -1 without a device, -2 without a usable format or encoder.
    const Case cases[] = {{"no device", noDevice, 0, {11, -1}},
                          {"no format", noFormat, 0, {11, -2}},
                          {"H.264", {}, 1, {12, -2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallVideo call(c.options);
        PeerSocket peer;
        VandrelCandidate* candidate = call.addPeer("127.0.0.1", peer.portText());
        {
            std::lock_guard<ZMutex> lock(call.mutex);
            // The candidate is elected before the recorder starts, so silence at the peer comes
            // from the failed set-up and not from a missing destination.
            call.link.current_video_candidate = candidate;
        }
        XVideoRecorder recorder(call.links(c.videoCodec));
        ASSERT_TRUE(waitFor([&] { return recorder.State() == 0; }));
        // Comparing the whole list also shows that the failure was reported exactly once.
        EXPECT_EQ(call.callback.errors(), (std::vector<VideoError>{c.expected}));
        EXPECT_EQ(call.callback.session(), "c2345");
        peer.readUntil([] { return false; }, 100ms);
        EXPECT_TRUE(peer.video.empty());
        EXPECT_TRUE(peer.checks.empty());
        EXPECT_TRUE(call.sink.sizes().empty());
    }
}

// A camera that cannot be opened is named to the frame sink before the error reaches the session's callback,
// so the error's handler finds the name; an encoder that fails names no camera.
TEST(XVideoRecorder, ACameraThatFailsIsNamedToTheSinkBeforeTheErrorIsReported) {
    // Captures what the sink knows at the moment the error arrives, then passes the error on to
    // the base class. Since the name is stored first, a recorded error implies that it has been
    // captured. This mutex is separate from the base's, so the nested call does not lock the same
    // one twice.
    class ReadingCallback : public RecordingCallback {
    public:
        explicit ReadingCallback(RecordingFrameSink& sink) : sink_(sink) {}
        void OnVideoError(const ZString& sessionId, int reason, int detail) override {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_ = sink_.cameraFailure();
            RecordingCallback::OnVideoError(sessionId, reason, detail);
        }
        std::string seen() {
            std::lock_guard<std::mutex> lock(mutex_);
            return seen_;
        }

    private:
        RecordingFrameSink& sink_;
        std::mutex mutex_;
        std::string seen_;
    };
    // An empty folder takes the place of the device folder, so opening the camera fails the same
    // way whether or not the machine has one.
    testsupport::TempDir noCameras;
    V4l2VideoCaptureFactory v4l2(noCameras.path());
    const struct {
        const char* name;
        VideoCaptureFactory* cameras;  ///< null: the pattern camera
        int videoCodec;
        std::string failure;
    } cases[] = {
        {"no camera in the folder", &v4l2, 0, noCameras.path() + "/video0: No such file or directory"},
        {"an encoder the engine lacks", nullptr, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CallVideo call;
        ReadingCallback callback(call.sink);
        XVideoRecorder::Links links = call.links(c.videoCodec);
        links.callback = &callback;
        // Null leaves the pattern camera from the helper in place. In that case the camera works
        // and the encoder fails, so the sink must hold no name.
        if (c.cameras != nullptr) {
            links.cameras = c.cameras;
        }
        XVideoRecorder recorder(links);
        ASSERT_TRUE(waitFor([&] { return recorder.State() == 0; }));
        ASSERT_EQ(callback.errors().size(), 1U);
        // The first expectation covers the order, the second the final state. If the sink were
        // told after the callback, the second would still hold and the first would fail.
        EXPECT_EQ(callback.seen(), c.failure);
        EXPECT_EQ(call.sink.cameraFailure(), c.failure);
    }
}

TEST(XVideoRecorder, StopsPromptlyWhileSending) {
    CallVideo call;
    PeerSocket peer;
    VandrelCandidate* candidate = call.addPeer("127.0.0.1", peer.portText());
    {
        std::lock_guard<ZMutex> lock(call.mutex);
        call.link.current_video_candidate = candidate;
    }
    // Held by pointer so that the destructor can be run, and timed, at a chosen point.
    auto recorder = std::make_unique<XVideoRecorder>(call.links());
    // Two pictures prove that the sending loop is running, so the stop is measured in the middle
    // of work and not during set-up.
    ASSERT_TRUE(waitFor([&] { return recorder->Pictures() >= 2; }));
    const auto start = std::chrono::steady_clock::now();
    recorder.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// One engine bound to 127.0.0.1 with an outgoing video session (no servers: nothing leaves the machine).
struct VideoEngine {
    ZConnection connection{false};
    VandrelContext context{&connection};
    RecordingCallback callback;
    std::shared_ptr<VandrelSession> session;

    VideoEngine() {
        // The bind address and the address source are set before the session is made from this
        // context, so that it is built with loopback addresses.
        context.SetBindAddress("127.0.0.1");
        context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.1"}; });
        session = VandrelSession::Make(context, &callback, "me@example.org/res", "bob@example.org/desk",
                                       "88800001234", true);
    }
};

// The recorder on a real video session of an engine bound to 127.0.0.1: its own video candidate's name in
// the checks, the session's video socket as the sender, the session's link as the place of the election.
TEST(XVideoRecorder, OnAVideoSessionSendsToTheCandidateTheLinkElects) {
    VideoEngine engine;
    VandrelSession* session = engine.session.get();
    ASSERT_NE(session->VideoSocket(), nullptr);
    ASSERT_NE(session->MyVideoCandidate(), nullptr);
    PeerSocket peer;
    {
        std::lock_guard<ZMutex> lock(session->Mutex());
        auto candidate = std::make_unique<VandrelCandidate>(
            "udp", "1.0", "PEERVIDEO0123456", "PASS0123456789AB", "local", "0", "0", "127.0.0.1",
            peer.portText().c_str(), ZTime::Microseconds());
        // The link takes the plain pointer before the next line moves the candidate into the
        // table, since get() would return null after the move. The table keeps the object alive
        // for the link.
        session->VideoLink().current_video_candidate = candidate.get();
        session->Candidates().AddVideoCandidate(std::move(candidate));
    }
    const ZString id("34");
    const ZString name("H263");
    const VandrelVideoPayload payload(&id, &name, nullptr, nullptr, nullptr);
    PatternVideoCaptureFactory cameras;
    RecordingFrameSink sink;
    {
        XVideoRecorder recorder(XVideoRecorder::LinksOf(*session, payload, &cameras, &sink));
        ASSERT_TRUE(peer.readUntil([&] { return peer.video.size() >= 2 && !peer.checks.empty(); }));
    }
    ZString mine;
    {
        std::lock_guard<ZMutex> lock(session->Mutex());
        mine = session->MyVideoCandidate()->c_username;
    }
    const STUNMessage check(ZString(reinterpret_cast<const char*>(peer.checks[0].bytes.data()),
                                    static_cast<int>(peer.checks[0].bytes.size())));
    ZString username(64);
    ASSERT_EQ(check.GetUsername(&username), 1);
    EXPECT_EQ(std::string(username.c_str()), std::string("PEERVIDEO0123456") + mine.c_str());
    ZString address;
    ZString port;
    // The source port of the received video is compared with this one below, which shows that the
    // packets left through the session's own socket.
    ASSERT_EQ(session->VideoSocket()->GetLocalSocketAddress(&address, &port), 0);
    for (const auto& packet : peer.video) {
        EXPECT_EQ(packet.bytes[1] & 0x7F, 34);
        EXPECT_EQ(ntohs(packet.from.sin_port), std::atoi(port.c_str()));
    }
    EXPECT_FALSE(sink.sizes().empty());
}

TEST(XVideoRecorder, PacketsCarryTheChosenPayloadIdOrTheEngineOwnForTheFallback) {
    VideoEngine engine;
    VandrelSession* session = engine.session.get();
    const struct {
        const char* id;
        // An RTP payload type has seven bits, so 300 cannot be carried and becomes 98. The id 0 is
        // replaced in the same way, while 98 and 34 pass through unchanged.
        int expected;
    } cases[] = {{"98", 98}, {"34", 34}, {"0", 98}, {"300", 98}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const ZString id(c.id);
        const ZString name("H263");
        const VandrelVideoPayload payload(&id, &name, nullptr, nullptr, nullptr);
        // The camera factory and sink may be null here because no recorder is started: the test
        // just reads the fields that were filled in.
        const XVideoRecorder::Links links = XVideoRecorder::LinksOf(*session, payload, nullptr, nullptr);
        EXPECT_EQ(links.payloadId, c.expected);
        EXPECT_EQ(links.rtp_video_socket, session->VideoSocket());
        EXPECT_TRUE(links.allowLoopback);
    }
}

}  // namespace
