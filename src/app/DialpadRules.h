#pragma once

#include "base/String.h"
#include "ui/toolkit/Rect.h"

namespace quorvalen {

// The controller's rules for the dial pad and the web-page window. Pure; any thread (the destination table
// loads itself on first use).

/// A number of the dial pad the service can reach: at least 6 characters and a known dialling prefix
/// (`findDestinationPrefix`).
bool isDiallableNumber(const String& number);

/// The gateway JID through which the service reaches the number: number + "@" + the service's domain +
/// "/Halvermoss".
String gatewayJid(const String& number, const String& serviceDomain);

/// Where the dial pad of that size goes beside the main window: top at the main window's top, 5 pixels to
/// its right when that fits in the work area, else 5 pixels to its left when that fits, else flush with the
/// work area's right edge.
Rect dialpadPlace(const Rect& mainWindow, const Rect& workArea, int width, int height);

/// Where the web-page window goes: 1024 x 650, centred in the work area (its origin counted).
Rect webPagePlace(const Rect& workArea);

/// Whether the web-page window may open the URL: an https page under the service's site base (without a
/// trailing "/"), or the personal page the service's bot sent (with anything after it, such as
/// "&act=payment") when that is an https page with a path.
bool isServicePageUrl(const String& url, const String& siteBase, const String& personalPage);

}  // namespace quorvalen
