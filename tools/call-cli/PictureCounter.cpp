/*
 * Counts the peer's pictures over the object's life; after 25, lines were printed at 1, 10 and 20.
 */
#include "PictureCounter.h"

#include <QImage>

void PictureCounter::OnPeerPicture(const QImage& picture) {
    const int count = pictures_.fetch_add(1) + 1;
    if (count == 1 || count % 10 == 0) {
        print_("pictures " + std::to_string(count) + " " + std::to_string(picture.width()) + "x" +
               std::to_string(picture.height()));
    }
}
