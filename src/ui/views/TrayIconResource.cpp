#include "ui/views/TrayIconResource.h"

#include "platform/Image.h"

#include <QIcon>
#include <QPixmap>

namespace quorvalen {

QIcon iconResource(int id) {
    // Decoded as the skin's pictures are, which spares loading Qt's image-format plug-ins (see Image).
    const std::unique_ptr<Image> picture = Image::fromResource(String(u"ICON"), id);
    if (!picture) {
        return QIcon();
    }
    return QIcon(QPixmap::fromImage(picture->bitmap()));
}

}  // namespace quorvalen
