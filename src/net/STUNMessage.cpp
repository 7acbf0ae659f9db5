/*
 * Builds and reads STUN messages in place in the string's own buffer: a header of type, attribute
 * length and transaction id, then attributes of type, length and value, with the numbers in
 * network order. Adding an attribute appends it and updates the header's length, so a message is
 * complete after each addition. The getters for received datagrams walk the attributes afresh on
 * each call and check every length against the bytes held.
 */
#include "STUNMessage.h"

#include "base/Random.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t readUint16(const char* p) {
    // `char` may be signed, so each byte goes through `uint8_t`; 0x80 would otherwise spread its
    // sign bit over the result.
    return static_cast<uint16_t>((static_cast<uint8_t>(p[0]) << 8) | static_cast<uint8_t>(p[1]));
}

void writeUint16(char* p, int value) {
    p[0] = static_cast<char>((value >> 8) & 0xFF);
    p[1] = static_cast<char>(value & 0xFF);
}

}  // namespace

STUNMessage::STUNMessage(uint16_t type) : ZString(kCapacity) {
    writeUint16(data, type);
    writeUint16(data + 2, 0);
    uint8_t random[kTransactionIdLength];
    quorvalen::randomBytes(random, sizeof random);
    // Each random byte becomes a decimal digit, so the id is printable text: 37 gives '7'.
    for (int i = 0; i < kTransactionIdLength; ++i) {
        data[4 + i] = static_cast<char>('0' + random[i] % 10);
    }
    length = kHeaderLength;
}

STUNMessage::STUNMessage(const ZString& datagram) : ZString(datagram) {}

void STUNMessage::AddUsername(const char* text) {
    AddAttribute(kUsername, text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0);
}

void STUNMessage::AddPassword(const char* text) {
    AddAttribute(kPassword, text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0);
}

// Returns false and leaves the message as it was when the value does not fit the 16-bit length
// field or the buffer. An empty value is allowed and adds just the four bytes of type and length.
bool STUNMessage::AddAttribute(uint16_t type, const char* value, int valueLength) {
    if (valueLength < 0 || valueLength > 0xFFFF || (valueLength > 0 && value == nullptr)) {
        return false;
    }
    int at = kHeaderLength + attr_length;
    // Keep one byte for the NUL that ZString keeps behind its data.
    if (at + 4 + valueLength >= capacity) {
        return false;
    }
    writeUint16(data + at, type);
    writeUint16(data + at + 2, valueLength);
    if (valueLength > 0) {
        std::memcpy(data + at + 4, value, static_cast<size_t>(valueLength));
    }
    // Values are not padded: one of 5 bytes adds 9 here, and the readers below step by the same
    // rule.
    attr_length += 4 + valueLength;
    length = kHeaderLength + attr_length;
    data[length] = '\0';
    // The header's length field counts the attributes without the header.
    writeUint16(data + 2, attr_length);
    return true;
}

bool STUNMessage::AddAddressAttribute(uint16_t type, const sockaddr_in& address) {
    // A zero byte, then family 1 for IPv4. Port and address are already in network order, so their
    // bytes are copied as they are.
    char value[8] = {0, 1};
    std::memcpy(value + 2, &address.sin_port, 2);
    std::memcpy(value + 4, &address.sin_addr.s_addr, 4);
    return AddAttribute(type, value, sizeof value);
}

uint16_t STUNMessage::GetType() const {
    if (length < kHeaderLength) {
        return 0;
    }
    // Drops the top four bits of the type field. A message too short for a header gives 0 above.
    return readUint16(data) & 0x0FFF;
}

// Returns the offset of the value of the first attribute of this type, or -1. An attribute that
// runs past the end stops the search, as nothing behind it can be located.
int STUNMessage::findAttribute(uint16_t type, int* valueLength) const {
    int pos = kHeaderLength;
    while (pos + 4 <= length) {
        int attributeType = readUint16(data + pos);
        int attributeLength = readUint16(data + pos + 2);
        if (pos + 4 + attributeLength > length) {
            return -1;
        }
        if (attributeType == type) {
            *valueLength = attributeLength;
            return pos + 4;
        }
        pos += 4 + attributeLength;
    }
    return -1;
}

bool STUNMessage::IsWellFormed() const {
    if (length < kHeaderLength) {
        return false;
    }
    int pos = kHeaderLength;
    while (pos + 4 <= length) {
        int attributeLength = readUint16(data + pos + 2);
        if (pos + 4 + attributeLength > length) {
            return false;
        }
        pos += 4 + attributeLength;
    }
    // One to three bytes left over are too few for another attribute and make the message
    // malformed. A bare header passes.
    return pos == length;
}

int STUNMessage::GetUsername(ZString* destination) const {
    int valueLength = 0;
    int at = findAttribute(kUsername, &valueLength);
    // A user name below 16 bytes counts as absent, and the destination is left alone.
    if (destination == nullptr || at < 0 || valueLength < 16 || destination->capacity < 1) {
        return 0;
    }
    // A longer value is cut to leave room for the NUL: with a capacity of 33, a 40-byte name keeps
    // 32 bytes.
    int n = std::min(valueLength, destination->capacity - 1);
    std::memcpy(destination->data, data + at, static_cast<size_t>(n));
    destination->data[n] = '\0';
    destination->length = n;
    return 1;
}

int STUNMessage::GetTransactionId(ZString* destination) const {
    if (destination == nullptr || length < kHeaderLength) {
        return 0;
    }
    if (destination->capacity < kTransactionIdLength + 1) {
        destination->Reserve(kTransactionIdLength + 1);
    }
    std::memcpy(destination->data, data + 4, kTransactionIdLength);
    destination->data[kTransactionIdLength] = '\0';
    return 1;
}

bool STUNMessage::SameTransactionId(const STUNMessage& other) const {
    // The length checks come first, so an id is not compared beyond the bytes a short datagram
    // holds.
    return length >= kHeaderLength && other.length >= kHeaderLength &&
           std::memcmp(data + 4, other.data + 4, kTransactionIdLength) == 0;
}

// Gives this message the other's id, as a STUN response must repeat its request's. Does nothing if
// either lacks a full header.
void STUNMessage::CopyTransactionId(const STUNMessage& other) {
    if (length >= kHeaderLength && other.length >= kHeaderLength) {
        std::memcpy(data + 4, other.data + 4, kTransactionIdLength);
    }
}

int STUNMessage::findAddress(uint16_t type, sockaddr_in* destination) const {
    int valueLength = 0;
    int at = findAttribute(type, &valueLength);
    // Eight bytes are needed: two in front, then the port at offset 2 and the address at offset 4.
    // The destination is untouched when 0 is returned.
    if (destination == nullptr || at < 0 || valueLength < 8) {
        return 0;
    }
    std::memset(destination, 0, sizeof *destination);
    destination->sin_family = AF_INET;
    std::memcpy(&destination->sin_port, data + at + 2, 2);
    std::memcpy(&destination->sin_addr.s_addr, data + at + 4, 4);
    return 1;
}

int STUNMessage::FindMappedAddress(sockaddr_in* destination) const {
    return findAddress(kMappedAddress, destination);
}

int STUNMessage::FindChangedAddress(sockaddr_in* destination) const {
    return findAddress(kChangedAddress, destination);
}
