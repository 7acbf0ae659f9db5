#pragma once

#include "base/ZString.h"

#include <cstdint>
#include <netinet/in.h>

/// A classic STUN datagram (20-byte header: type, attribute length, 16-byte transaction id; then
/// attributes of type, length and unpadded value). Its ZString bytes are the datagram.
///
/// A message built here has a 1256-byte buffer, a fresh transaction id of 16 ASCII digits drawn from the
/// kernel's generator, and grows through the Add operations. A received message is a copy of the datagram;
/// its attribute walk checks every attribute against the message length, so a malformed datagram yields
/// no attribute rather than a read past its end. Owned by one thread at a time.
class STUNMessage : public ZString {
public:
    static constexpr int kCapacity = 1256;
    static constexpr int kHeaderLength = 20;
    static constexpr int kTransactionIdLength = 16;

    static constexpr uint16_t kBindingRequest = 0x0001;
    static constexpr uint16_t kAllocateRequest = 0x0003;
    static constexpr uint16_t kBindingResponse = 0x0101;
    static constexpr uint16_t kAllocateResponse = 0x0103;
    static constexpr uint16_t kBindingErrorResponse = 0x0111;

    static constexpr uint16_t kMappedAddress = 1;
    static constexpr uint16_t kSourceAddress = 4;
    static constexpr uint16_t kChangedAddress = 5;
    static constexpr uint16_t kUsername = 6;
    static constexpr uint16_t kPassword = 7;

    /// A new message of the given type with a fresh transaction id and no attributes (length 20).
    explicit STUNMessage(uint16_t type);
    /// A copy of a received datagram.
    explicit STUNMessage(const ZString& datagram);

    void AddUsername(const char* text);
    void AddPassword(const char* text);
    /// Appends one attribute; false (message unchanged) when it would not fit the buffer or the value is
    /// longer than a 16-bit length.
    bool AddAttribute(uint16_t type, const char* value, int valueLength);
    /// Appends an address attribute (MAPPED-, SOURCE- or CHANGED-ADDRESS) of an IPv4 address.
    bool AddAddressAttribute(uint16_t type, const sockaddr_in& address);

    /// The message type with the scrambler's marker bits cleared (low twelve bits); 0 for a message
    /// shorter than its header.
    uint16_t GetType() const;
    /// 1 and the value copied (cut to the destination's capacity - 1, NUL behind it) when a USERNAME of at
    /// least 16 bytes exists; 0 otherwise. A shorter user name cannot carry a candidate name and is refused.
    int GetUsername(ZString* destination) const;
    /// Writes the 16 id bytes and a NUL into the destination (grown to 17 bytes when smaller); its length
    /// is left as it was. 0 when the message is shorter than its header, else 1.
    int GetTransactionId(ZString* destination) const;
    /// True when this message's transaction id equals the other's (both must hold a whole header).
    bool SameTransactionId(const STUNMessage& other) const;
    /// Copies the other message's transaction id into this one (an answer repeats its request's id).
    void CopyTransactionId(const STUNMessage& other);
    /// 1 and the destination filled (family IPv4, port and address as they stand, network order) when the
    /// attribute exists, else 0.
    int FindMappedAddress(sockaddr_in* destination) const;
    int FindChangedAddress(sockaddr_in* destination) const;
    /// True when the header is whole and the attributes tile the message exactly.
    bool IsWellFormed() const;

    /// Attribute bytes written by the Add operations.
    int attr_length = 0;

private:
    /// Offset of the first attribute of the type and its value length, or -1.
    int findAttribute(uint16_t type, int* valueLength) const;
    int findAddress(uint16_t type, sockaddr_in* destination) const;
};
