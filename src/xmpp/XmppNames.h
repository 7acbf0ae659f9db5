#pragma once

namespace quorvalen {

/// The `account` setting's texts that change how a connection is made; any other text (such as "Jabber")
/// is a generic XMPP account.
namespace accounttype {
inline constexpr char16_t kGoogleTalk[] = u"Google Talk";
inline constexpr char16_t kQuorvalen[] = u"Quorvalen";
inline constexpr char16_t kRegisterQuorvalen[] = u"Register new Quorvalen account";
inline constexpr char16_t kGizmoProject[] = u"Gizmo Project";
}  // namespace accounttype

/// The encryption modes of a connection. Any other text behaves as `kNone`.
namespace encryptionmode {
/// STARTTLS when the server offers it.
inline constexpr char16_t kTlsIfAvailable[] = u"tls_if_available";
/// STARTTLS required.
inline constexpr char16_t kTlsAlways[] = u"tls_always";
/// TLS from the first byte of the TCP connection.
inline constexpr char16_t kSslAlways[] = u"ssl_always";
inline constexpr char16_t kNone[] = u"no_encryption";
}  // namespace encryptionmode

}  // namespace quorvalen
