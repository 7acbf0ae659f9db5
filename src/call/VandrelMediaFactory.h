#pragma once

#include "VandrelMedia.h"

#include <memory>

class VandrelSession;

/// Makes the media of each session.
/// Threads: called from the session's constructor, on whichever thread makes the session (and from its
/// rewind, on the thread that rewinds it).
class VandrelMediaFactory {
public:
    virtual ~VandrelMediaFactory() = default;
    /// The media of the session (which outlives it); never null.
    virtual std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession& session) = 0;
};
