#include "app/DialpadRules.h"

#include "app/ServiceBotReplies.h"
#include "data/DestinationTable.h"

namespace quorvalen {

namespace {

constexpr int kMinNumberLength = 6;
constexpr int kDialpadGap = 5;
constexpr int kWebPageWidth = 1024;
constexpr int kWebPageHeight = 650;

}  // namespace

bool isDiallableNumber(const String& number) {
    return number.length() >= kMinNumberLength && !findDestinationPrefix(number).isEmpty();
}

String gatewayJid(const String& number, const String& serviceDomain) {
    return number + u"@" + serviceDomain + u"/Halvermoss";
}

Rect dialpadPlace(const Rect& mainWindow, const Rect& workArea, int width, int height) {
    int left = mainWindow.right + kDialpadGap;
    if (left + width > workArea.right) {
        left = mainWindow.left - kDialpadGap - width;
        if (left < workArea.left) {
            left = workArea.right - width;
        }
    }
    return {left, mainWindow.top, left + width, mainWindow.top + height};
}

Rect webPagePlace(const Rect& workArea) {
    // Centred in the work area itself: a panel at the top or left of the screen moves it along.
    const int left = workArea.left + (workArea.width() - kWebPageWidth) / 2;
    const int top = workArea.top + (workArea.height() - kWebPageHeight) / 2;
    return {left, top, left + kWebPageWidth, top + kWebPageHeight};
}

bool isServicePageUrl(const String& url, const String& siteBase, const String& personalPage) {
    const String https(u"https://");
    if (!url.startsWith(https)) {
        return false;
    }
    // The base is a scheme and host (and perhaps a path): what follows it must start a path, or a host
    // that merely begins like the service's would pass.
    if (siteBase.startsWith(https) && siteBase.length() > https.length() &&
        (url == siteBase || url.startsWith(siteBase + u"/"))) {
        return true;
    }
    // A personal page with a path ends its host, so anything appended stays on that host.
    return !siteBaseOfPersonalPage(personalPage).isEmpty() && url.startsWith(personalPage);
}

}  // namespace quorvalen
