#include "app/UpdateDownload.h"

#include "app/UpdateManifest.h"
#include "base/FileDigest.h"
#include "base/FileSystem.h"
#include "base/HttpRequest.h"
#include "base/SignatureCheck.h"
#include "platform/ChildProcess.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvalen {

namespace {

const String kInstallerPath = u"/tools/get/win32/";
const String kManifestPath = u"/tools/get/win32.manifest";
const String kManifestSignaturePath = u"/tools/get/win32.manifest.sig";
const String kInstallerName = u"quorvalen_setup";
const String kManifestName = u"quorvalen_setup.manifest";
const String kSignatureName = u"quorvalen_setup.manifest.sig";
/// The update check's answer is one word and perhaps a version; a manifest is four short lines; a detached
/// signature is a few hundred bytes.
constexpr std::int64_t kMaxUpdateInfoSize = 4 * 1024;
constexpr std::int64_t kMaxManifestSize = 4 * 1024;
constexpr std::int64_t kMaxSignatureSize = 16 * 1024;

/// A fresh folder only this user can enter, in the temporary folder; "" when none could be made.
String makePrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp != nullptr && tmp[0] != '\0') ? tmp : "/tmp";
    if (pattern.back() != '/') {
        pattern += '/';
    }
    pattern += "quorvalen-update-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return String();
    }
    return String::fromUtf8(pattern) + u"/";
}

/// Fetches the URL into the file, taking at most limit bytes (a longer answer is cut off as it arrives);
/// true only when the request succeeded with status 200.
bool download(const String& url, const String& path, const char* method, std::int64_t limit) {
    HttpRequest request;
    if (url.isEmpty() || request.setUrl(url) != 0) {
        return false;
    }
    request.maxBodySize = limit;
    return request.perform(String(), path, method) == 0 && request.status == 200 && fileSize(path) > 0;
}

std::string readSmallFile(const String& path, std::int64_t limit) {
    const std::int64_t size = fileSize(path);
    if (size <= 0 || size > limit) {
        return std::string();
    }
    std::string bytes;
    FILE* file = std::fopen(path.toUtf8().c_str(), "rbe");
    if (file == nullptr) {
        return std::string();
    }
    bytes.resize(static_cast<std::size_t>(size));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(got);
    return bytes;
}

/// The signed manifest of the installer on offer, when its signature checks against the update key and it
/// offers a version newer than the running one; nothing otherwise.
std::optional<UpdateManifest> signedNewerManifest(const String& folder, const ServiceEndpoints& endpoints,
                                                  const String& runningVersion) {
    const String manifest = folder + kManifestName;
    const String signature = folder + kSignatureName;
    if (!download(siteUrl(endpoints, kManifestPath), manifest, "GET", kMaxManifestSize) ||
        !download(siteUrl(endpoints, kManifestSignaturePath), signature, "GET", kMaxSignatureSize) ||
        !verifyFileSignature(manifest, readSmallFile(signature, kMaxSignatureSize), endpoints.updateKey)) {
        return std::nullopt;
    }
    std::optional<UpdateManifest> offer =
        parseUpdateManifest(readSmallFile(manifest, kMaxManifestSize), kMaxInstallerSize);
    // Only forward: an installer ever signed, served again, names its own older version.
    if (!offer || !isNewerVersion(offer->version, runningVersion)) {
        return std::nullopt;
    }
    return offer;
}

/// Runs the installer the signed manifest describes from the folder; true when it ended and its status could
/// be read.
bool runInstaller(const String& folder, const ServiceEndpoints& endpoints, const String& runningVersion) {
    const std::optional<UpdateManifest> offer = signedNewerManifest(folder, endpoints, runningVersion);
    if (!offer) {
        return false;
    }
    // The manifest's size bounds the download as it arrives, so nothing larger is ever written to disk.
    const String installer = folder + kInstallerName;
    if (!download(siteUrl(endpoints, kInstallerPath), installer, "POST", offer->size) ||
        fileSize(installer) != offer->size || fileSha256(installer) != offer->sha256) {
        return false;
    }
    if (chmod(installer.toUtf8().c_str(), 0700) != 0) {
        return false;
    }
    int exitStatus = 0;
    return runProgramAndWait(installer, installerArguments(), exitStatus);
}

}  // namespace

String updateCheckUrl(const ServiceEndpoints& endpoints, const String& version) {
    const String url = siteUrl(endpoints, u"/tools/get/needupdate_win32.cgi?version=");
    return url.isEmpty() ? String() : url + version;
}

std::optional<String> fetchUpdateInfo(const ServiceEndpoints& endpoints, const String& version) {
    const String url = updateCheckUrl(endpoints, version);
    HttpRequest request;
    if (url.isEmpty() || request.setUrl(url) != 0) {
        return std::nullopt;
    }
    request.maxBodySize = kMaxUpdateInfoSize;
    if (request.perform(String(), String(), "GET") != 0 || request.status != 200) {
        return std::nullopt;
    }
    return request.responseBody();
}

Vector<String> installerArguments() {
    return {u"/SP-", u"/verysilent", u"/noicons", u"/suppressmsgboxes"};
}

bool installUpdate(const ServiceEndpoints& endpoints, const String& runningVersion) {
    // No key, no update: without one nothing could be checked, so nothing is even fetched.
    if (endpoints.updateKey.trim().isEmpty() || siteUrl(endpoints, kInstallerPath).isEmpty()) {
        return false;
    }
    const String folder = makePrivateFolder();
    if (folder.isEmpty()) {
        return false;
    }
    const bool ran = runInstaller(folder, endpoints, runningVersion);
    for (const String& name : {kInstallerName, kManifestName, kSignatureName}) {
        deleteFile(folder + name);
    }
    rmdir(folder.toUtf8().c_str());
    return ran;
}

}  // namespace quorvalen
