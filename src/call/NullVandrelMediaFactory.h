#pragma once

#include "VandrelMediaFactory.h"

/// Makes a `NullVandrelMedia` for every session.
class NullVandrelMediaFactory : public VandrelMediaFactory {
public:
    std::unique_ptr<VandrelMedia> CreateMedia(VandrelSession& session) override;
};
