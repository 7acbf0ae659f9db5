#pragma once

/// The namespaces of the call-signalling session elements and their descriptions.
namespace sessionns {
inline constexpr char kSession[] = "http://www.google.com/session";
inline constexpr char kPhone[] = "http://www.google.com/session/phone";
inline constexpr char kVideo[] = "http://www.google.com/session/video";
}  // namespace sessionns
