#pragma once

#include "base/String.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvalen {

/// Stores the photos of vCards on a thread of its own, so that the connection's thread, which hands them
/// over, goes on reading stanzas while a large photo is decoded and scaled (a 4096 x 4096 picture takes
/// a good part of a second).
///
/// Jobs run one at a time in the order they were queued, and a job without a photo (an empty text) runs
/// too, so that whatever the caller does when a job is done happens in the order of the vCards.
///
/// Thread: `save` from any thread; the done callbacks run on the worker's thread. Ownership: the worker
/// owns its thread, started at the first job. The destructor drops the jobs that have not started and waits
/// for the one that has.
class AvatarPhotoWorker {
public:
    /// Called with the photo hash `saveAvatarPhoto` gave ("" when the photo was not stored, or none came).
    using Done = std::function<void(const String& hash)>;

    AvatarPhotoWorker() = default;
    ~AvatarPhotoWorker();
    AvatarPhotoWorker(const AvatarPhotoWorker&) = delete;
    AvatarPhotoWorker& operator=(const AvatarPhotoWorker&) = delete;

    /// Queues a vCard photo (its base64 text, possibly empty) to be stored, then done.
    void save(String photo, Done done);
    /// True while a job waits or runs (its done callback included).
    bool busy() const;

private:
    struct Job {
        String photo;
        Done done;
    };
    void run();

    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<Job> jobs_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quorvalen
