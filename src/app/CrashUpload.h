#pragma once

#include "base/String.h"

namespace quorvalen {

/// Sends the crash reports (".dmp") and collected diagnostic logs (".log") of a folder to the maker's
/// crash page (the page's full URL, `siteUrl` + "/tools/crash_upload.cgi" in the program), taking the
/// folder's files in name order: a ".dmp" or ".log" file is compressed with gzip into its name + ".gz" and,
/// once that worked, deleted and the ".gz" file uploaded; a ".gz" file (one a former start could not
/// send) is uploaded as it is. Each upload is one POST of a multipart file part named "file"; a file the
/// page accepted with status 200 is deleted, any other outcome keeps it for the next start. An empty URL
/// sends nothing. Returns how many files were accepted. Blocks on the network: worker threads only.
int uploadCrashReports(const String& folder, const String& uploadUrl);

}  // namespace quorvalen
