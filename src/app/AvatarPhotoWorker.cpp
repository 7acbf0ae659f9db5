#include "app/AvatarPhotoWorker.h"

#include "data/AvatarFiles.h"

#include <utility>

namespace quorvalen {

AvatarPhotoWorker::~AvatarPhotoWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    queued_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void AvatarPhotoWorker::save(String photo, Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return;
        }
        jobs_.push_back({std::move(photo), std::move(done)});
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
    }
    queued_.notify_one();
}

bool AvatarPhotoWorker::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ || !jobs_.empty();
}

void AvatarPhotoWorker::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) {
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        running_ = true;
        lock.unlock();
        const String hash = job.photo.isEmpty() ? String() : saveAvatarPhoto(job.photo);
        if (job.done) {
            job.done(hash);
        }
        lock.lock();
        running_ = false;
    }
}

}  // namespace quorvalen
