#pragma once

#include "ComfortNoise.h"

#include "call/VandrelMediaFactory.h"

/// Makes a `SessionMedia` for every session of one engine; the engine's players share its comfort noise.
/// Threads: `CreateMedia` from any thread that makes a session.
class SessionMediaFactory : public VandrelMediaFactory {
public:
    std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession& session) override;

private:
    ComfortNoise noise_;
};
