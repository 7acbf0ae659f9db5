#pragma once

#include "app/WebPageView.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

class QProcess;
class QTimer;

namespace quorvalen {

class UnixSocketListener;
class WebPageChannel;

/// The program's side of the web-page window, which runs in a process of its own (`quorvalen-web`) so that
/// the program links no web engine and pays nothing for it until a page is shown.
///
/// On first use it listens on a fresh socket in the user's private runtime folder (see PrivateSocket.h) and
/// starts the window's process with its path. Only that process may connect: a connection from another
/// process, of this user or not, is dropped unread, and the socket is removed once the process is
/// connected. The process in turn checks that the program that started it serves the socket. Requests made
/// before the process has connected are sent once it has. When the process ends (or does not connect within
/// the time given), the window counts as closed, waits end with `Failed`, and the next `show` or `navigate`
/// starts a new one. Deleting this object closes the connection, upon which the process ends.
///
/// Thread: UI thread, after the application object exists.
class WebHelperClient : public QObject, public WebPageView {
public:
    struct Options {
        /// The window's program.
        QString helperPath;
        /// The engine draws in software (X servers without a GPU, such as Xvfb). Always so on Qt's offscreen
        /// platform.
        bool disableGpu = false;
        /// Added to (or replacing in) the environment the process inherits, as "NAME=value".
        QStringList environment;
        /// How long the process may take to connect before it is ended: generous, as loading the engine's
        /// libraries on a busy machine takes a while; a process that hangs is still ended.
        std::chrono::milliseconds connectTimeout{60000};
    };

    /// The program's options: the window's program beside this one.
    static Options programOptions();

    explicit WebHelperClient(Options options);
    ~WebHelperClient() override;

    bool show(const String& url, const String& title, const Rect& place) override;
    HtmlResult navigate(const String& url, bool wait) override;
    void stop() override;
    bool isComplete() const override;
    void raise() override;
    void back() override;
    void refresh() override;
    bool isShown() const override;

    /// For tests and diagnostics: the window's process id (0 when none runs), whether it has connected, and
    /// what the window holds (the "state" answer of WebPageProtocol.h), waited for in the UI message loop;
    /// empty when no process runs or none answered within the time given.
    qint64 helperPid() const;
    bool isConnected() const;
    QJsonObject queryState(std::chrono::milliseconds timeout = std::chrono::minutes(2));
    /// The socket the process is to connect to; "" once it has connected or before the first start.
    QString socketPath() const { return socketPath_; }

private:
    struct Wait;

    bool ensureStarted();
    void accept(int fd);
    void received(const QJsonObject& message);
    void helperEnded();
    void stopListening();
    void send(const QJsonObject& message);
    bool waitFor(Wait& wait);
    static bool waitEnded(void* argument);

    Options options_;
    QProcess* process_ = nullptr;
    UnixSocketListener* server_ = nullptr;
    QTimer* connectTimer_ = nullptr;
    WebPageChannel* channel_ = nullptr;
    QString socketPath_;
    std::vector<QJsonObject> unsent_;
    std::vector<Wait*> waits_;
    qint64 nextSeq_ = 1;
    bool shown_ = false;
    bool loading_ = false;
};

}  // namespace quorvalen
