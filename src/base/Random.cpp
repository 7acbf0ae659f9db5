#include "Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace quorvalen {

void randomBytes(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Without the kernel's generator no id or nonce can be made safely; going on would hand out
            // predictable values.
            std::abort();
        }
        out += got;
        count -= static_cast<std::size_t>(got);
    }
}

uint32_t randomUint32() {
    uint32_t value;
    randomBytes(&value, sizeof value);
    return value;
}

uint32_t randomBelow(uint32_t bound) {
    if (bound == 0) {
        return 0;
    }
    // Reject the top partial range so every result is equally likely.
    uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    uint32_t value;
    do {
        value = randomUint32();
    } while (value >= limit);
    return value % bound;
}

std::string randomString(std::size_t count, const std::string& alphabet) {
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count && !alphabet.empty(); ++i) {
        out.push_back(alphabet[randomBelow(static_cast<uint32_t>(alphabet.size()))]);
    }
    return out;
}

}  // namespace quorvalen
