#pragma once

#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "base/Vector.h"

#include <optional>

namespace quorvalen {

// The network side of updates, on worker threads: asking the maker's site whether this version needs an
// update, and fetching, checking and running the installer. Every request goes to `siteUrl` of the
// endpoints (HTTPS, the server verified); a base that is not HTTPS sends nothing.

/// The update check's page: "/tools/get/needupdate_win32.cgi?version=" + the version, below the site.
String updateCheckUrl(const ServiceEndpoints& endpoints, const String& version);

/// Asks the site about this version (GET); the reply's body when the status is 200, nothing otherwise.
std::optional<String> fetchUpdateInfo(const ServiceEndpoints& endpoints, const String& version);

/// The arguments the installer runs with: a silent install without questions.
Vector<String> installerArguments();

/// Downloads the installer (POST "/tools/get/win32/", no fields) and its detached signature (GET
/// "/tools/get/win32.sig") into a private folder made for this download (mode 0700, in $TMPDIR, else /tmp),
/// and runs the installer, with `installerArguments`, only when both replies had status 200 and the
/// signature checks against `updateKey` (`verifyFileSignature`); then waits for it to end. Without a
/// usable key nothing is downloaded. The folder and everything in it is deleted in every case.
///
/// True when the installer ran and its exit status could be read (the program on disk may then be new);
/// false when nothing ran. Blocks until the installer has ended: worker threads only.
bool installUpdate(const ServiceEndpoints& endpoints);

}  // namespace quorvalen
