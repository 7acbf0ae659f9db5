#include "app/UpdateDownload.h"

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
const String kSignaturePath = u"/tools/get/win32.sig";
const String kInstallerName = u"quorvalen_setup";
const String kSignatureName = u"quorvalen_setup.sig";
/// A detached signature is a few hundred bytes; anything much larger is not one.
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

/// Fetches the URL into the file; true only when the request succeeded with status 200.
bool download(const String& url, const String& path, const char* method) {
    HttpRequest request;
    if (url.isEmpty() || request.setUrl(url) != 0) {
        return false;
    }
    return request.perform(String(), path, method) == 0 && request.status == 200 && fileSize(path) > 0;
}

std::string readSmallFile(const String& path) {
    const std::int64_t size = fileSize(path);
    if (size <= 0 || size > kMaxSignatureSize) {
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

/// Runs the checked installer from the folder; true when it ended and its status could be read.
bool runInstaller(const String& folder, const ServiceEndpoints& endpoints) {
    const String installer = folder + kInstallerName;
    const String signature = folder + kSignatureName;
    if (!download(siteUrl(endpoints, kInstallerPath), installer, "POST") ||
        !download(siteUrl(endpoints, kSignaturePath), signature, "GET")) {
        return false;
    }
    if (!verifyFileSignature(installer, readSmallFile(signature), endpoints.updateKey)) {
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
    if (url.isEmpty() || request.setUrl(url) != 0 || request.perform(String(), String(), "GET") != 0 ||
        request.status != 200) {
        return std::nullopt;
    }
    return request.responseBody();
}

Vector<String> installerArguments() {
    return {u"/SP-", u"/verysilent", u"/noicons", u"/suppressmsgboxes"};
}

bool installUpdate(const ServiceEndpoints& endpoints) {
    // No key, no update: without one nothing could be checked, so nothing is even fetched.
    if (endpoints.updateKey.trim().isEmpty() || siteUrl(endpoints, kInstallerPath).isEmpty()) {
        return false;
    }
    const String folder = makePrivateFolder();
    if (folder.isEmpty()) {
        return false;
    }
    const bool ran = runInstaller(folder, endpoints);
    deleteFile(folder + kInstallerName);
    deleteFile(folder + kSignatureName);
    rmdir(folder.toUtf8().c_str());
    return ran;
}

}  // namespace quorvalen
