/*
 * Sends leftover reports and logs, keeping no record beyond the file names: the extension tells
 * how far a file got, so a later call carries on with what an earlier one could not deliver.
 */
#include "app/CrashUpload.h"

#include "base/FileSystem.h"
#include "base/GzipFile.h"
#include "base/HttpRequest.h"
#include "base/Vector.h"

namespace quorvalen {

namespace {

bool upload(const String& path, const String& url) {
    HttpRequest request;
    if (request.setUrl(url) != 0) {
        return false;
    }
    // Only the status is read: the answer's body may be a short page at most.
    request.maxBodySize = 4 * 1024;
    if (request.perform(path, String(), "POST") != 0) {
        return false;
    }
    return request.status == 200;
}

}  // namespace

int uploadCrashReports(const String& folder, const String& uploadUrl) {
    Vector<String> names;
    if (uploadUrl.isEmpty() || listDirectory(folder, names) != 0) {
        return 0;
    }
    int accepted = 0;
    for (const String& name : names) {
        // The name is appended directly, so `folder` has to end with a separator.
        const String path = folder + name;
        String send;
        if (name.endsWith(u".dmp") || name.endsWith(u".log")) {
            const String packed = path + u".gz";
            if (gzipFile(path, packed) != 0) {
                continue;
            }
            // This comes before the upload, so a refused report is left as ".gz" alone and the
            // next call sends it without packing it again.
            deleteFile(path);
            send = packed;
        } else if (name.endsWith(u".gz")) {
            send = path;
        } else {
            continue;  // folders, reports still being written (".part"), anything else
        }
        if (upload(send, uploadUrl)) {
            deleteFile(send);
            ++accepted;
        }
    }
    return accepted;
}

}  // namespace quorvalen
