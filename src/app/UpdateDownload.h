#pragma once

#include "app/ServiceEndpoints.h"
#include "base/String.h"
#include "base/Vector.h"

#include <cstdint>
#include <optional>

namespace quorvalen {

// The network side of updates, on worker threads: asking the maker's site whether this version needs an
// update, and fetching, checking and running the installer. Every request goes to `siteUrl` of the
// endpoints (HTTPS, the server verified); a base that is not HTTPS sends nothing.

/// The update check's page: "/tools/get/needupdate_win32.cgi?version=" + the version, below the site.
String updateCheckUrl(const ServiceEndpoints& endpoints, const String& version);

/// Asks the site about this version (GET); the reply's body when the status is 200 and the body is a few
/// kilobytes at most, nothing otherwise.
std::optional<String> fetchUpdateInfo(const ServiceEndpoints& endpoints, const String& version);

/// The arguments the installer runs with: a silent install without questions.
Vector<String> installerArguments();

/// The largest installer an update manifest may announce.
inline constexpr std::int64_t kMaxInstallerSize = 512LL * 1024 * 1024;

/// Fetches the update manifest (GET "/tools/get/win32.manifest", `UpdateManifest.h`) and its detached
/// signature (GET "/tools/get/win32.manifest.sig") into a private folder made for this download (mode 0700,
/// in $TMPDIR, else /tmp). Only when both replies had status 200, the signature checks against `updateKey`
/// (`verifyFileSignature`) and the manifest offers a version newer than runningVersion is the installer
/// downloaded (POST "/tools/get/win32/", no fields), bounded by the manifest's size as it arrives; it runs,
/// with `installerArguments`, only when it came with status 200 and its size and SHA-256 digest are the
/// manifest's; then this waits for it to end. Without a usable key nothing is downloaded. The folder and
/// everything in it is deleted in every case.
///
/// True when the installer ran and its exit status could be read (the program on disk may then be new);
/// false when nothing ran. Blocks until the installer has ended: worker threads only.
bool installUpdate(const ServiceEndpoints& endpoints, const String& runningVersion);

}  // namespace quorvalen
