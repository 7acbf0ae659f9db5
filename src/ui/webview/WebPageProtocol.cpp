/*
 * Decides which addresses the window may be asked to open.
 */
#include "ui/webview/WebPageProtocol.h"

#include <QUrl>

namespace quorvalen::webpage {

bool isOpenableUrl(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    if (url == QUrl(QStringLiteral("about:blank"))) {
        return true;
    }
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace quorvalen::webpage
