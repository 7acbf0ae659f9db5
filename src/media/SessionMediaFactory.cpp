#include "SessionMediaFactory.h"

#include "SessionMedia.h"

std::unique_ptr<VandrelMedia> SessionMediaFactory::CreateMedia(VandrelSession& session) {
    return std::make_unique<SessionMedia>(session, noise_, sendLoop_, video_);
}
