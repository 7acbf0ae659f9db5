/*
 * Builds a session's media from the engine-wide settings and attaches the audio trace before
 * handing it out, so StartAudio finds it in place.
 */
#include "SessionMediaFactory.h"

#include "SessionMedia.h"

std::unique_ptr<VandrelMedia> SessionMediaFactory::CreateMedia(VandrelSession& session) {
    auto media = std::make_unique<SessionMedia>(session, noise_, sendLoop_, video_);
    media->SetAudioTrace(trace_);
    return media;
}
