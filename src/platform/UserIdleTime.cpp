/*
 * Measures the time without input from one of two sources: the X screen-saver extension if the
 * constructor finds it, else a time stamp refreshed by an event filter on the application. The
 * filter is installed in both cases, so the stamp is current when a server query fails.
 */
#include "platform/UserIdleTime.h"

#include "platform/XcbReply.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace quorvalen {

// The stamp starts at construction, so before the first event the fallback gives the age of this
// object.
UserIdleTime::UserIdleTime() : lastInput_(std::chrono::steady_clock::now()) {
    if (xcb_connection_t* connection = x11Connection()) {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_screensaver_id);
        server_ = extension != nullptr && extension->present != 0 && rootWindow(connection) != XCB_NONE;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

UserIdleTime::~UserIdleTime() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

std::chrono::milliseconds UserIdleTime::idleTime() const {
    if (server_) {
        if (xcb_connection_t* connection = x11Connection()) {
            const xcb_screensaver_query_info_cookie_t cookie =
                xcb_screensaver_query_info(connection, rootWindow(connection));
            xcb_screensaver_query_info_reply_t* reply = xcb_screensaver_query_info_reply(connection, cookie, nullptr);
            if (reply != nullptr) {
                // The count is copied out before the reply, which xcb leaves to the caller to
                // free, is released.
                const std::chrono::milliseconds idle(reply->ms_since_user_input);
                std::free(reply);
                return idle;
            }
        }
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastInput_);
}

bool UserIdleTime::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        lastInput_ = std::chrono::steady_clock::now();
        break;
    default:
        break;
    }
    // The base class returns false, so the filter only watches and the event still reaches its
    // receiver.
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvalen
