#pragma once

#include "base/String.h"
#include "base/Vector.h"

namespace quorvalen {

// The process's list of web pages that publish the own service's server addresses, kept in "url.txt" in
// the config folder (one URL per line, CR LF after each). The list guards itself: the address-list worker
// may read it while the UI thread replaces it.

/// Appends the file's lines, trimmed of spaces, leaving out empty ones. A missing file adds none.
void loadUrlList();

/// Replaces the list with the given URLs that are HTTPS addresses (scheme "https://" in any case, then at
/// least one character, and no blank or control character anywhere); the others are left out, since an
/// address list fetched in the clear could send the client to any server. When the given list is not empty
/// but none of it is acceptable, the stored list stays as it was and false is returned. Rewrites the file
/// (a write failure keeps the new list in memory). True when the list was replaced.
bool setUrlList(const Vector<String>& urls);

/// A copy of the list.
Vector<String> getUrlList();

}  // namespace quorvalen
