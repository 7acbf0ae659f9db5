/*
 * Carries pictures to the receiver's thread through one slot per kind. post stores the picture and
 * queues a call only when none is pending; that call empties the slot and shows what it found.
 * Camera failures bypass the slots and reach their handler directly.
 */
#include "PostingVideoFrameSink.h"

#include <QMetaObject>
#include <QObject>

PostingVideoFrameSink::PostingVideoFrameSink(QObject* receiver, Show showLocal, Show showPeer,
                                             Note cameraFailed)
    : receiver_(receiver),
      showLocal_(std::move(showLocal)),
      showPeer_(std::move(showPeer)),
      cameraFailed_(std::move(cameraFailed)) {}

void PostingVideoFrameSink::OnLocalPicture(const QImage& picture) {
    post(local_, showLocal_, picture);
}

void PostingVideoFrameSink::OnPeerPicture(const QImage& picture) {
    post(peer_, showPeer_, picture);
}

void PostingVideoFrameSink::OnCameraFailure(const std::string& failure) {
    if (cameraFailed_) {
        cameraFailed_(failure);
    }
}

void PostingVideoFrameSink::post(const std::shared_ptr<Waiting>& waiting, const Show& show,
                                 const QImage& picture) {
    if (!show) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(waiting->mutex);
        waiting->picture = picture;
        if (waiting->posted) {
            return;
        }
        waiting->posted = true;
    }
    // Queued to the receiver's thread, and dropped with the receiver.
    QMetaObject::invokeMethod(
        receiver_,
        [waiting, show] {
            // Uses its own share of the slot and a copy of the handler, so it never touches the
            // sink, which may be gone by now.
            QImage latest;
            {
                std::lock_guard<std::mutex> lock(waiting->mutex);
                latest = std::move(waiting->picture);
                waiting->picture = QImage();
                // Cleared under the same lock that takes the picture, so a picture stored later
                // queues a new call instead of being stranded.
                waiting->posted = false;
            }
            // Runs outside the lock, so a slow handler does not hold up the thread storing the
            // next picture.
            show(latest);
        },
        Qt::QueuedConnection);
}
