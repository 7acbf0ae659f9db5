#pragma once

namespace quorvalen {

struct MainFormServices;

/// Points the controller's web-service entries (`fetchAddressList`, `fetchUpdateInfo`, `installUpdate`,
/// `uploadCrashReports`) at the real requests over the services' endpoints and this program's version. The
/// program calls it once its endpoints are loaded.
void useServiceSite(MainFormServices& services);

}  // namespace quorvalen
