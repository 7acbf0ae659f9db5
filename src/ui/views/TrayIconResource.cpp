#include "ui/views/TrayIconResource.h"

#include "platform/Resources.h"

#include <QIcon>
#include <QPixmap>

namespace quorvalen {

QIcon iconResource(int id) {
    QByteArray bytes;
    QPixmap pixmap;
    if (!resourceData(String(u"ICON"), id, bytes) || !pixmap.loadFromData(bytes)) {
        return QIcon();
    }
    return QIcon(pixmap);
}

}  // namespace quorvalen
