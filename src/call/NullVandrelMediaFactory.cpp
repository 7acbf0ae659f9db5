/*
 * Ignores the session, as the media it makes needs nothing from it.
 */
#include "NullVandrelMediaFactory.h"

#include "NullVandrelMedia.h"

std::unique_ptr<VandrelMedia> NullVandrelMediaFactory::CreateMedia(VandrelSession&) {
    return std::make_unique<NullVandrelMedia>();
}
