#include "NullVandrelMedia.h"

void NullVandrelMedia::GetLevels(int* input, int* output) {
    if (input != nullptr) {
        *input = 0;
    }
    if (output != nullptr) {
        *output = 0;
    }
}

std::unique_ptr<VandrelMedia> NullVandrelMediaFactory::CreateMedia(VandrelSession&) {
    return std::make_unique<NullVandrelMedia>();
}
