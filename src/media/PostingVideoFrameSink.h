#pragma once

#include "VideoFrameSink.h"

#include <QImage>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QObject;

/// The frame sink a view gives the engine: each picture is posted to the receiver's thread (the UI thread)
/// and shown there by the view's handler; the video threads never touch a widget. Only the latest picture
/// of each kind waits: one that arrives while another is still queued replaces it, so a busy UI thread
/// gets fewer pictures, never a growing queue.
///
/// Ownership: the view owns the sink and the receiver, and takes the sink out of the engine's hands before
/// the receiver goes; a picture still queued then is dropped with the receiver.
/// Threads: made on the receiver's thread; `OnLocalPicture` and `OnPeerPicture` from any thread.
class PostingVideoFrameSink : public VideoFrameSink {
public:
    using Show = std::function<void(const QImage& picture)>;

    using Note = std::function<void(const std::string& failure)>;

    /// Either handler may be empty: that kind of picture is dropped. cameraFailed, when given, is called
    /// with a camera's failure on the video send thread itself (not posted), so it must only keep the text.
    PostingVideoFrameSink(QObject* receiver, Show showLocal, Show showPeer, Note cameraFailed = {});

    void OnLocalPicture(const QImage& picture) override;
    void OnPeerPicture(const QImage& picture) override;
    void OnCameraFailure(const std::string& failure) override;

private:
    struct Waiting {
        std::mutex mutex;
        QImage picture;
        bool posted = false;
    };
    void post(const std::shared_ptr<Waiting>& waiting, const Show& show, const QImage& picture);

    QObject* receiver_;
    Show showLocal_;
    Show showPeer_;
    Note cameraFailed_;
    std::shared_ptr<Waiting> local_ = std::make_shared<Waiting>();
    std::shared_ptr<Waiting> peer_ = std::make_shared<Waiting>();
};
