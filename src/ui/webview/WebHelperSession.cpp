/*
 * Drives one browser window for the program at the other end of a socket. Requests come in through
 * handle, which picks the action by the message's "op", and everything sent back leaves through
 * report. Navigations that want an answer leave their number in waits_; the next load end or stop
 * answers them all and empties the list. The channel's end quits the event loop, so the process
 * lives no longer than its connection.
 */
#include "ui/webview/WebHelperSession.h"

#include "ui/webview/WebPageChannel.h"
#include "ui/webview/WebPageProtocol.h"
#include "ui/webview/WebView.h"

#include <QApplication>
#include <QDialog>
#include <QJsonValue>
#include <QScreen>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineView>

namespace quorvalen {

namespace {

/// The window's size when the program gives none.
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 650;

}  // namespace

WebHelperSession::WebHelperSession(int fd) {
    WebView::Events events;
    events.loadStarted = [this] { report(webpage::kLoading); };
    events.loadFinished = [this](bool ok) {
        report(webpage::kLoaded, {{QStringLiteral("ok"), ok}});
        // Sent after "loaded", so the program has already seen the load end when its wait is
        // answered.
        answerWaits(QStringLiteral("ok"));
    };
    events.closed = [this] { report(webpage::kClosed); };
    // The window has to exist before the channel, whose messages handle passes straight to
    // window_. An event raised before channel_ is set is dropped by report.
    window_ = std::make_unique<WebView>(std::move(events));
    channel_ = new WebPageChannel(
        fd, [this](const QJsonObject& message) { handle(message); },
        [] {
            // The program ended or let go of the window.
            QCoreApplication::exit(0);
        });
    channel_->setParent(this);
    // A channel that is closed from the start never calls its closing handler, so the session has
    // to quit by itself. The call is queued because the event loop is not running yet, and an exit
    // before exec() would have no effect.
    if (!channel_->isOpen()) {
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}

WebHelperSession::~WebHelperSession() {
    // The window's events report through the channel, which goes with this object.
    window_.reset();
}

void WebHelperSession::handle(const QJsonObject& message) {
    const QString op = message.value(webpage::kOp).toString();
    if (op == webpage::kShow) {
        show(message);
    } else if (op == webpage::kNavigate) {
        navigate(message);
    } else if (op == webpage::kStop) {
        window_->stop();
        // WebView does not report the end of a load stopped this way, so without this line the
        // waiting navigations would get no answer from the stop.
        answerWaits(QStringLiteral("aborted"));
    } else if (op == webpage::kBack) {
        window_->back();
    } else if (op == webpage::kRefresh) {
        window_->refresh();
    } else if (op == webpage::kRaise) {
        // A window the user has closed stays hidden: only a show request brings it back.
        if (window_->isVisible()) {
            window_->raise();
            window_->activateWindow();
        }
    } else if (op == webpage::kState) {
        sendState(message);
    }
}

void WebHelperSession::show(const QJsonObject& message) {
    const QUrl url(message.value(QStringLiteral("url")).toString());
    // A refused address leaves the title, place and visibility as they were, and no answer is
    // sent.
    if (!webpage::isOpenableUrl(url)) {
        return;
    }
    window_->setWindowTitle(message.value(QStringLiteral("title")).toString());
    window_->load(url);
    const QRect place(message.value(QStringLiteral("x")).toInt(), message.value(QStringLiteral("y")).toInt(),
                      message.value(QStringLiteral("width")).toInt(),
                      message.value(QStringLiteral("height")).toInt());
    // Missing numbers read as 0, and a width or height of 0 or less makes the rectangle empty. The
    // window then keeps its place, or gets the default size if it has never been placed.
    if (!place.isEmpty()) {
        window_->setGeometry(place);
        placed_ = true;
    } else if (!placed_) {
        window_->resize(kDefaultWidth, kDefaultHeight);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), window_->size());
            // On a free area of 1920 x 1040 at 0,0 the default window's top left corner comes to
            // 448,195.
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
        placed_ = true;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void WebHelperSession::navigate(const QJsonObject& message) {
    const QUrl url(message.value(QStringLiteral("url")).toString());
    const qint64 seq = message.value(QStringLiteral("seq")).toInteger();
    const bool wait = message.value(QStringLiteral("wait")).toBool();
    if (!webpage::isOpenableUrl(url)) {
        if (wait) {
            report(webpage::kNavigated, {{QStringLiteral("seq"), seq}, {QStringLiteral("result"), "failed"}});
        }
        return;
    }
    if (wait) {
        // Noted before the load is asked for, so that its end finds the number in the list.
        waits_.push_back(seq);
    }
    window_->load(url);
}

void WebHelperSession::answerWaits(const QString& result) {
    std::vector<qint64> waits;
    // The list is emptied before anything is sent, so each number is answered once and a later
    // navigation starts a fresh list.
    waits.swap(waits_);
    for (const qint64 seq : waits) {
        report(webpage::kNavigated, {{QStringLiteral("seq"), seq}, {QStringLiteral("result"), result}});
    }
}

void WebHelperSession::sendState(const QJsonObject& message) {
    const QWebEngineView* view = window_->engineView();
    int views = 0;
    int windows = 0;
    int dialogs = 0;
    // Hidden widgets count here too, while the loop below counts visible top-level windows only.
    for (QWidget* widget : QApplication::allWidgets()) {
        views += qobject_cast<QWebEngineView*>(widget) != nullptr ? 1 : 0;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            ++windows;
            dialogs += qobject_cast<QDialog*>(widget) != nullptr ? 1 : 0;
        }
    }
    const QRect frame = window_->geometry();
    // The request's seq goes back unchanged to match the answer to it. Before the first load or
    // show there is no engine view, and url and title are empty. winId is read only while the
    // window is visible, as asking a hidden one could create its native window.
    report(webpage::kState,
           {{QStringLiteral("seq"), message.value(QStringLiteral("seq"))},
            {QStringLiteral("url"), view != nullptr ? view->url().toString() : QString()},
            {QStringLiteral("title"), view != nullptr ? view->title() : QString()},
            {QStringLiteral("windowTitle"), window_->windowTitle()},
            {QStringLiteral("visible"), window_->isVisible()},
            {QStringLiteral("loading"), !window_->isComplete()},
            {QStringLiteral("lastLoadOk"), window_->lastLoadOk()},
            {QStringLiteral("canGoBack"), view != nullptr && view->history()->canGoBack()},
            {QStringLiteral("views"), views},
            {QStringLiteral("windows"), windows},
            {QStringLiteral("dialogs"), dialogs},
            {QStringLiteral("x"), frame.x()},
            {QStringLiteral("y"), frame.y()},
            {QStringLiteral("width"), frame.width()},
            {QStringLiteral("height"), frame.height()},
            {QStringLiteral("winId"), QString::number(window_->isVisible() ? window_->winId() : 0)}});
}

void WebHelperSession::report(const QString& op, QJsonObject message) {
    if (channel_ != nullptr) {
        message.insert(webpage::kOp, op);
        channel_->send(message);
    }
}

}  // namespace quorvalen
