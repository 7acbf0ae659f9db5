/*
 * Gives each call session a media object that starts camera and picture streams when its video
 * starts, with everything else left to the null media. The sessions share the factory's cameras,
 * output and counter, so the count runs on over all calls.
 */
#include "CliVideoMedia.h"

#include "call/VandrelSession.h"
#include "media/VideoCallStreams.h"
#include "platform/devices/VideoCaptureFactory.h"

#include <QImage>

namespace {

class CliVideoMedia : public NullVandrelMedia {
public:
    CliVideoMedia(VandrelSession& session, VideoCallStreams::Devices devices)
        : session_(session), devices_(devices) {}
    bool StartVideo(const VandrelVideoPayload& payload) override {
        // The streams live as long as this media object and use the session by reference, so the
        // session must outlive them.
        streams_ = std::make_unique<VideoCallStreams>(session_, payload, devices_);
        return true;
    }

private:
    VandrelSession& session_;
    VideoCallStreams::Devices devices_;
    std::unique_ptr<VideoCallStreams> streams_;
};

}  // namespace

CliVideoMediaFactory::CliVideoMediaFactory(std::unique_ptr<VideoCaptureFactory> cameras, Print print)
    : cameras_(std::move(cameras)), counter_(std::move(print)) {
    output_.SetSink(&counter_);
}

CliVideoMediaFactory::~CliVideoMediaFactory() {
    // The output lets go of the counter before the members are destroyed.
    output_.ClearSink();
}

std::unique_ptr<VandrelMedia> CliVideoMediaFactory::CreateMedia(VandrelSession& session) {
    return std::make_unique<CliVideoMedia>(session,
                                           VideoCallStreams::Devices{cameras_.get(), nullptr, &output_});
}

void CliVideoMediaFactory::Counter::OnPeerPicture(const QImage& picture) {
    // `fetch_add` returns the old value, hence the added one: the first picture counts as 1.
    const int count = pictures_.fetch_add(1) + 1;
    if (count == 1 || count % 10 == 0) {
        print_("pictures " + std::to_string(count) + " " + std::to_string(picture.width()) + "x" +
               std::to_string(picture.height()));
    }
}
