/*
 * Fills the controller's web-service entries with closures that run the real requests. Three of
 * them carry their own copy of the endpoints, while the address-list one is given its URL by the
 * caller.
 */
#include "app/ServiceSite.h"

#include "app/AddressListFetch.h"
#include "app/CrashUpload.h"
#include "app/MainFormServices.h"
#include "app/UpdateDownload.h"
#include "base/DataFolders.h"
#include "base/ProgramInfo.h"

namespace quorvalen {

void useServiceSite(MainFormServices& services) {
    // Copied once here, so later changes to `services.endpoints` do not reach these closures.
    const ServiceEndpoints endpoints = services.endpoints;
    services.fetchAddressList = [](const String& url, Vector<QuorvalenIp>& out) {
        return fetchAddressList(url, out);
    };
    services.fetchUpdateInfo = [endpoints] { return fetchUpdateInfo(endpoints, programVersion()); };
    services.installUpdate = [endpoints] { return installUpdate(endpoints, programVersion()); };
    services.uploadCrashReports = [endpoints] {
        uploadCrashReports(crashesFolder(), siteUrl(endpoints, u"/tools/crash_upload.cgi"));
    };
}

}  // namespace quorvalen
