/*
 * Turns bytes, a 32-bit number or a digest into lowercase hex text. The other functions reduce
 * their input to a byte array and leave the formatting to hexString.
 */
#include "HexText.h"

#include "Md5.h"
#include "Sha1.h"

#include <string>

namespace quorvalen {

String hexString(const unsigned char* bytes, int n) {
    static const char16_t hex[] = u"0123456789abcdef";
    std::u16string out;
    out.reserve(static_cast<size_t>(n > 0 ? n : 0) * 2);
    for (int i = 0; i < n; ++i) {
        // High half first: the byte 0xA7 becomes "a7". A count of zero or less skips the loop and
        // gives an empty text.
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    return String(std::move(out));
}

String hex32(uint32_t value) {
    // Shifting fixes the order whatever the machine's byte order: 31 gives "0000001f".
    const unsigned char bytes[] = {static_cast<unsigned char>(value >> 24),
                                   static_cast<unsigned char>(value >> 16),
                                   static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return hexString(bytes, 4);
}

String md5Hex(const String& bytes) {
    const std::string data = bytes.bytes();
    Md5Context context;
    md5Update(context, data.data(), data.size());
    unsigned char digest[16];
    md5Final(context, digest);
    return hexString(digest, 16);
}

String sha1Hex(const String& bytes) {
    const std::string data = bytes.bytes();
    Sha1Context context;
    unsigned char digest[20];
    // The digest is read only if both steps succeeded.
    if (!sha1Input(context, data.data(), data.size()) || !sha1Result(context, digest)) {
        return String();
    }
    return hexString(digest, 20);
}

}  // namespace quorvalen
