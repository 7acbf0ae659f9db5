/*
 * Paints the two panes of a video call, each from a stored image that setPicture replaces before
 * it asks for a repaint. A null image is itself the waiting state, so there is no separate flag to
 * keep in step. Both panes share one setup that leaves them hidden and promises Qt opaque
 * painting.
 */
#include "ui/views/VideoPanes.h"

#include <QPainter>

namespace quorvalen {

namespace {

void prepare(QWidget* pane, const char* name) {
    pane->setObjectName(QString::fromLatin1(name));
    pane->setAttribute(Qt::WA_OpaquePaintEvent);
    pane->setCursor(Qt::ArrowCursor);
    pane->hide();
}

}  // namespace

VideoOutput::VideoOutput(QWidget* parent) : QWidget(parent) { prepare(this, "VideoOutput"); }

void VideoOutput::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void VideoOutput::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRegion clip(rect());
    if (finder_ != nullptr && finder_->isVisible()) {
        // Both positions are relative to the common parent, so subtracting this pane's gives
        // painter coordinates: a finder at 10,200 over a pane at 10,20 is cut out at 0,180.
        clip -= QRegion(finder_->geometry().translated(-pos()));
    }
    painter.setClipRegion(clip);
    if (picture_.isNull()) {
        painter.fillRect(rect(), QColor(kWaitingColour));
        return;
    }
    // A 640x480 picture in an 800x480 pane keeps its size and lands at x 80, with 80 black pixels
    // on either side.
    const QSize shown = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture_);
}

VideoFinder::VideoFinder(QWidget* parent) : QWidget(parent) { prepare(this, "VideoFinder"); }

void VideoFinder::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void VideoFinder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(rect(), QColor(kWaitingColour));
        painter.setPen(QColor(kOutlineColour));
        // The outline reaches one pixel beyond the size given, so without the minus one its right
        // and bottom lines would fall outside the pane.
        painter.drawRect(0, 0, width() - 1, height() - 1);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture_);
}

}  // namespace quorvalen
