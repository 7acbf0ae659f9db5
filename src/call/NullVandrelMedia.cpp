/*
 * Reports silence; either pointer may be null when the caller wants one level only.
 */
#include "NullVandrelMedia.h"

void NullVandrelMedia::GetLevels(int* input, int* output) {
    if (input != nullptr) {
        *input = 0;
    }
    if (output != nullptr) {
        *output = 0;
    }
}
