#pragma once

#include <netinet/in.h>
#include <string>

/// IPv4 address helpers shared by the sockets: parsing without guessing, resolution, and the rule about
/// which destinations a client socket may send to.
namespace inetaddress {

/// A dotted quad through inet_pton (no shortened or octal forms); false when the text is not one.
bool ParseDottedQuad(const char* text, in_addr* out);
/// A dotted quad, else the first IPv4 address getaddrinfo gives for the name; false when neither works.
/// The port of the result is 0.
bool Resolve(const char* host, sockaddr_in* out);
/// A port text in 1..65535 (decimal digits only) in network order; false otherwise.
bool ParsePort(const char* text, in_port_t* out);
/// False for 0.0.0.0, the broadcast address, multicast addresses and port 0: a client never sends there.
bool IsUnicastTarget(const sockaddr_in& address);
/// "a.b.c.d" (most significant byte first).
std::string Format(const sockaddr_in& address);
int PortOf(const sockaddr_in& address);
/// True when family, address and port are the same.
bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b);

}  // namespace inetaddress
