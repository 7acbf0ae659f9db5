/*
 * Words a negative result by negating it back to an errno value.
 */
#include "AudioDevice.h"

#include <system_error>

std::string AudioDevice::ErrorText(int error) const {
    if (error == kAborted) {
        return "stopped";
    }
    return std::error_code(-error, std::generic_category()).message();
}
