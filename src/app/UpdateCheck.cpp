/*
 * Each call of `check` does at most one thing while the user is idle: restart into an installed
 * update, or start a new query once the interval has passed. The fetch and the installation run on
 * workers, and their results are posted through the queue to the next step.
 */
#include "app/UpdateCheck.h"

#include "app/CallQueue.h"
#include "app/WorkerList.h"
#include "base/LocalTime.h"
#include "data/Settings.h"

namespace quorvalen {

std::int64_t UpdateCheck::now() const {
    return services_.localTime ? services_.localTime() : currentLocalTime();
}

void UpdateCheck::check() {
    if (!services_.idleTime || services_.idleTime() <= kIdleBeforeCheck) {
        return;
    }
    if (updateInstalled_) {
        // A restart closes every chat: wait until the user has none open.
        if (services_.hasWindowStacks && services_.hasWindowStacks()) {
            return;
        }
        if (services_.restartProgram) {
            services_.restartProgram();
        }
        if (services_.exitProgram) {
            services_.exitProgram();
        }
        return;
    }
    Settings& settings = *services_.settings;
    const std::int64_t time = now();
    const std::int64_t since = time - settings.lastCheckForUpdate;
    // A negative difference means the stored time lies ahead, as after the clock was set back; it
    // counts as due, or checks would stop until the clock caught up.
    if (since < kCheckInterval && since >= 0) {
        return;
    }
    // Stamped and saved before the fetch, so a failed one also waits a full interval before the
    // next try.
    settings.lastCheckForUpdate = time;
    if (services_.saveSettings) {
        services_.saveSettings();
    } else {
        saveSettings();
    }
    if (!services_.fetchUpdateInfo || services_.workers == nullptr) {
        return;
    }
    services_.workers->startWorker(
        [this, fetch = services_.fetchUpdateInfo, queue = services_.queue, token = owner_.token()] {
            std::optional<String> body = fetch();
            if (body) {
                queue->post(token, "MainForm::rpcCheckForUpdateInfo",
                            [this, body = std::move(*body)] { onUpdateInfo(body); });
            }
        });
}

void UpdateCheck::onUpdateInfo(const String& body) {
    // Any reply that does not begin with "need_update" ends the round here.
    if (!body.startsWith(u"need_update") || !services_.installUpdate || services_.workers == nullptr) {
        return;
    }
    services_.workers->startWorker(
        [this, install = services_.installUpdate, queue = services_.queue, token = owner_.token()] {
            if (install()) {
                queue->post(token, "MainForm::rpcUpdateInstalled", [this] { onInstalled(); });
            }
        });
}

}  // namespace quorvalen
