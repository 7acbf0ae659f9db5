#pragma once

#include "base/String.h"

#include <string>
#include <vector>

namespace quorvalen {

// Protection of stored secrets (the account's user name and password in the settings file) so that only
// the same user on the same machine can read them back. The text's UTF-16 units (little-endian bytes) are
// sealed with AES-256-GCM under a key derived (HKDF-SHA256) from a 32-byte random per-user key file, salted
// with the machine's id (/etc/machine-id, else /var/lib/dbus/machine-id). A machine without an id (minimal
// containers and chroots) seals under the key file alone, marked by its own version byte, so such values
// open wherever that key file is, also after an id appears. The key file lives outside the data folder, in
// xdgConfigHome + "/Halvermoss/Quorvalen/" (created mode 0700), and is made with mode 0600 the first time a
// text is protected. A key file that is not a regular file of this user, is open to others or has the
// wrong size is refused. The protected value is base64 text of: version byte (1 with the machine's id, 2
// without), 12-byte nonce, ciphertext, 16-byte tag. Any thread.

/// True with the protected value in out; false on any failure (out unchanged, no key file made).
bool protectString(const String& text, String& out);

/// True with the text that was protected in out; false when the value is damaged, was protected under
/// another key or on another machine, or no usable key file exists (out unchanged; never makes a key).
bool unprotectString(const String& value, String& out);

/// The files the machine's id is read from, the first that holds one counting; empty restores the two
/// named above. For tests that play machines with and without an id. Any thread.
void setMachineIdFiles(std::vector<std::string> paths);

}  // namespace quorvalen
