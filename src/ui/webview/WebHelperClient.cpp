/*
 * Runs the web-page window in a helper process and talks to it in JSON messages over a private
 * socket. The first show or navigate starts the process; messages queue until it connects back,
 * and then go straight to the channel. Incoming messages update the loading and shown flags or
 * answer a numbered request, whose caller sits in a nested message loop meanwhile. When the
 * process ends, helperEnded resets the whole state and releases the waiting callers, so the next
 * show or navigate starts afresh.
 */
#include "ui/webview/WebHelperClient.h"

#include "base/ProgramInfo.h"
#include "base/Random.h"
#include "platform/PrivateSocket.h"
#include "platform/QtText.h"
#include "platform/UnixSocketListener.h"
#include "ui/toolkit/MessageLoop.h"
#include "ui/webview/WebPageChannel.h"
#include "ui/webview/WebPageProtocol.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace quorvalen {

namespace {

/// How long a closed connection gives the process to end before it is killed.
constexpr int kEndWaitMs = 5000;

}  // namespace

/// A request whose answer the caller waits for in the message loop.
struct WebHelperClient::Wait {
    // Pairs the request with its answer. Navigations and state queries draw from one counter, so a
    // number stands for just one request.
    qint64 seq = 0;
    // Set for page loads only, so stop() ends those and leaves a state query waiting.
    bool navigation = false;
    bool answered = false;
    bool stopped = false;
    // No answer is expected any more: the process ended, the client is being destroyed or the
    // query ran out of time.
    bool lost = false;
    QJsonObject answer;
};

WebHelperClient::Options WebHelperClient::programOptions() {
    Options options;
    const QString program = toQString(moduleFilePath());
    options.helperPath = QFileInfo(program).absolutePath() + QStringLiteral("/quorvalen-web");
    return options;
}

WebHelperClient::WebHelperClient(Options options) : options_(std::move(options)) {}

WebHelperClient::~WebHelperClient() {
    // The waiting callers are still on the stack with their own Wait, and the mark lets their
    // loops end after this object is gone.
    for (Wait* wait : waits_) {
        wait->lost = true;
    }
    if (channel_ != nullptr) {
        channel_->close();
    }
    stopListening();
    if (process_ != nullptr) {
        // Disconnected before the wait, which could otherwise deliver finished and run helperEnded
        // in the middle of destruction.
        process_->disconnect(this);
        // The closed connection ends the process; one that does not end is ended.
        if (!process_->waitForFinished(kEndWaitMs)) {
            process_->kill();
            process_->waitForFinished(kEndWaitMs);
        }
    }
}

bool WebHelperClient::ensureStarted() {
    if (process_ != nullptr) {
        return true;
    }
    const std::string folder = privateRuntimeFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "Quorvalen: no private folder for the web-page window's socket\n");
        return false;
    }
    const std::string path = folder + "/quorvalen-web-" + std::to_string(getpid()) + "-" +
                             randomString(10, "abcdefghijklmnopqrstuvwxyz0123456789") + ".socket";
    // Listening begins before the process starts, so the helper finds the socket in place however
    // quickly it connects.
    const int listener = listenOnPrivateSocket(path);
    if (listener < 0) {
        std::perror(("Quorvalen: cannot listen on " + path).c_str());
        return false;
    }
    socketPath_ = QString::fromStdString(path);
    server_ = new UnixSocketListener(
        listener, [this](int fd) { accept(fd); }, this);
    if (!server_->isListening()) {
        stopListening();
        return false;
    }

    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList arguments = {QStringLiteral("--socket"), socketPath_};
    if (options_.disableGpu || QGuiApplication::platformName() == QLatin1String("offscreen")) {
        arguments.append(QStringLiteral("--disable-gpu"));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : options_.environment) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        // Entries without an equals sign or without a name are skipped. Only the first sign
        // splits, so "A=b=c" sets A to "b=c".
        if (equals > 0) {
            environment.insert(entry.left(equals), entry.mid(equals + 1));
        }
    }
    process_->setProcessEnvironment(environment);
    connect(process_, &QProcess::finished, this, &WebHelperClient::helperEnded);
    // QProcess does not emit finished for a program that never started, so that case needs its own
    // way into helperEnded.
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            std::fprintf(stderr, "Quorvalen: cannot start %s\n", options_.helperPath.toLocal8Bit().constData());
            helperEnded();
        }
    });
    connectTimer_ = new QTimer(this);
    connectTimer_->setSingleShot(true);
    connect(connectTimer_, &QTimer::timeout, this, [this] {
        // Killing is enough here: the finished signal that follows brings helperEnded, which does
        // the clearing up.
        if (channel_ == nullptr && process_ != nullptr) {
            std::fprintf(stderr, "Quorvalen: the web-page window did not connect\n");
            process_->kill();
        }
    });
    connectTimer_->start(options_.connectTimeout);
    process_->start(options_.helperPath, arguments);
    // A program that cannot be started may be reported from inside `start`.
    return process_ != nullptr;
}

void WebHelperClient::accept(int fd) {
    const SocketPeer peer = socketPeer(fd);
    // Only the process started here, running as the same user, is let in, and only once, since a
    // second connection finds channel_ set.
    const bool ours = process_ != nullptr && channel_ == nullptr && peer.known && peer.uid == getuid() &&
                      peer.pid == static_cast<pid_t>(process_->processId());
    if (!ours) {
        // Someone else found the socket: nothing is read from it and nothing said.
        ::close(fd);
        return;
    }
    // One connection is all that is needed, so the socket file goes as soon as it has served.
    stopListening();
    connectTimer_->stop();
    channel_ = new WebPageChannel(
        fd, [this](const QJsonObject& message) { received(message); },
        [this] {
            // The process closed its end: it is ending, and its end is handled there.
            if (process_ != nullptr) {
                process_->kill();
            }
        });
    channel_->setParent(this);
    std::vector<QJsonObject> unsent;
    // Sent in the order they were queued, so a show made before the connection still precedes the
    // navigate that followed it.
    unsent.swap(unsent_);
    for (const QJsonObject& message : unsent) {
        channel_->send(message);
    }
}

void WebHelperClient::stopListening() {
    if (server_ != nullptr) {
        // Possibly called from the listener's own hand-over: closed now, deleted once that has returned.
        server_->close();
        server_->deleteLater();
        server_ = nullptr;
    }
    // Clearing the path makes a repeated call harmless: helperEnded calls this again after accept
    // has already done so.
    if (!socketPath_.isEmpty()) {
        ::unlink(socketPath_.toLocal8Bit().constData());
        socketPath_.clear();
    }
}

void WebHelperClient::helperEnded() {
    // A second report of the same end finds nothing left to do.
    if (process_ == nullptr) {
        return;
    }
    // Disconnected first, so that the wait below cannot enter this method again through finished.
    process_->disconnect(this);
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(kEndWaitMs);
    }
    // Deleted later, because this may be running inside one of the process's own signals.
    process_->deleteLater();
    process_ = nullptr;
    if (connectTimer_ != nullptr) {
        connectTimer_->deleteLater();
        connectTimer_ = nullptr;
    }
    if (channel_ != nullptr) {
        channel_->close();
        channel_->deleteLater();
        channel_ = nullptr;
    }
    stopListening();
    // What was queued was meant for the process that ended; the next one begins with an empty
    // queue.
    unsent_.clear();
    shown_ = false;
    loading_ = false;
    for (Wait* wait : waits_) {
        wait->lost = true;
    }
    postMessageLoopCheck();
}

void WebHelperClient::send(const QJsonObject& message) {
    // Without a process the message is dropped, so raise, back and refresh do nothing then and
    // never start one.
    if (channel_ != nullptr) {
        channel_->send(message);
    } else if (process_ != nullptr) {
        unsent_.push_back(message);
    }
}

void WebHelperClient::received(const QJsonObject& message) {
    const QString op = message.value(webpage::kOp).toString();
    if (op == webpage::kLoading) {
        loading_ = true;
    } else if (op == webpage::kLoaded) {
        loading_ = false;
    } else if (op == webpage::kClosed) {
        shown_ = false;
    } else if (op == webpage::kNavigated || op == webpage::kState) {
        // A number that matches no entry is ignored, as with the answer to a navigation made
        // without waiting.
        const qint64 seq = message.value(QStringLiteral("seq")).toInteger();
        for (Wait* wait : waits_) {
            if (wait->seq == seq) {
                wait->answered = true;
                wait->answer = message;
                postMessageLoopCheck();
            }
        }
    }
}

bool WebHelperClient::waitEnded(void* argument) {
    const auto* wait = static_cast<const Wait*>(argument);
    return wait->answered || wait->stopped || wait->lost;
}

bool WebHelperClient::waitFor(Wait& wait) {
    // The list only borrows the address of a Wait on the caller's stack, so the entry has to go
    // before the caller returns.
    waits_.push_back(&wait);
    // The loop handles other events, and one of them may delete this client. Its list is then gone
    // and must not be touched, while the Wait is still valid.
    const QPointer<WebHelperClient> alive(this);
    runMessageLoop(&WebHelperClient::waitEnded, &wait);
    if (alive) {
        std::erase(waits_, &wait);
    }
    return wait.answered;
}

bool WebHelperClient::show(const String& url, const String& title, const Rect& place) {
    const QString address = toQString(url);
    if (!webpage::isOpenableUrl(QUrl(address)) || !ensureStarted()) {
        return false;
    }
    // An empty place is sent with width and height 0.
    send({{webpage::kOp, webpage::kShow},
          {QStringLiteral("url"), address},
          {QStringLiteral("title"), toQString(title)},
          {QStringLiteral("x"), place.left},
          {QStringLiteral("y"), place.top},
          {QStringLiteral("width"), place.isEmpty() ? 0 : place.width()},
          {QStringLiteral("height"), place.isEmpty() ? 0 : place.height()}});
    shown_ = process_ != nullptr;
    loading_ = shown_;
    return true;
}

HtmlResult WebHelperClient::navigate(const String& url, bool wait) {
    const QString address = toQString(url);
    if (!webpage::isOpenableUrl(QUrl(address)) || !ensureStarted()) {
        return HtmlResult::Failed;
    }
    Wait request;
    request.seq = nextSeq_++;
    request.navigation = true;
    send({{webpage::kOp, webpage::kNavigate},
          {QStringLiteral("url"), address},
          {QStringLiteral("seq"), request.seq},
          {QStringLiteral("wait"), wait}});
    // Set before any report from the process, so isComplete is false as soon as this returns.
    loading_ = true;
    if (!wait) {
        return HtmlResult::Ok;
    }
    waitFor(request);
    // From here on only the local request is read, since the client may have been deleted during
    // the wait. A stop is tested first and so wins over an answer that also arrived.
    if (request.stopped) {
        return HtmlResult::Aborted;
    }
    if (!request.answered) {
        return HtmlResult::Failed;
    }
    const QString result = request.answer.value(QStringLiteral("result")).toString();
    return result == QLatin1String("ok")        ? HtmlResult::Ok
           : result == QLatin1String("aborted") ? HtmlResult::Aborted
                                                : HtmlResult::Failed;
}

void WebHelperClient::stop() {
    send({{webpage::kOp, webpage::kStop}});
    loading_ = false;
    // The waits end now, not when the process has heard of it.
    for (Wait* wait : waits_) {
        wait->stopped = wait->navigation;
    }
    postMessageLoopCheck();
}

bool WebHelperClient::isComplete() const {
    return !loading_;
}

void WebHelperClient::raise() {
    send({{webpage::kOp, webpage::kRaise}});
}

void WebHelperClient::back() {
    send({{webpage::kOp, webpage::kBack}});
}

void WebHelperClient::refresh() {
    send({{webpage::kOp, webpage::kRefresh}});
}

bool WebHelperClient::isShown() const {
    return shown_;
}

qint64 WebHelperClient::helperPid() const {
    return process_ != nullptr ? process_->processId() : 0;
}

bool WebHelperClient::isConnected() const {
    return channel_ != nullptr;
}

QJsonObject WebHelperClient::queryState(std::chrono::milliseconds timeout) {
    // Unlike show and navigate, a query does not start the process just to ask it.
    if (process_ == nullptr) {
        return {};
    }
    Wait request;
    request.seq = nextSeq_++;
    send({{webpage::kOp, webpage::kState}, {QStringLiteral("seq"), request.seq}});
    // A process that is alive but does not answer ends the wait too; a late answer finds no one waiting.
    QTimer limit;
    // The timer is declared after the request and so destroyed before it, which keeps the captured
    // reference valid whenever the timeout fires.
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [&request] {
        request.lost = true;
        postMessageLoopCheck();
    });
    limit.start(timeout);
    // An empty object stands alike for no process, a process that ended and a timeout.
    return waitFor(request) ? request.answer : QJsonObject();
}

}  // namespace quorvalen
