#pragma once

#include <QJsonObject>
#include <QObject>

#include <memory>
#include <vector>

namespace quorvalen {

class WebPageChannel;
class WebView;

/// The web-page window's process's side of the socket: carries out the program's requests on the window
/// (WebPageProtocol.h) and reports its loads and its closing. Waiting navigations are answered once the
/// load ends or is stopped. When the connection ends, the program is gone or done with the window, and the
/// process quits its event loop.
///
/// Thread: UI thread, after the application object exists. Ownership: owns the window and the channel.
class WebHelperSession : public QObject {
public:
    /// Takes over the connected, checked socket.
    explicit WebHelperSession(int fd);
    ~WebHelperSession() override;

private:
    void handle(const QJsonObject& message);
    void show(const QJsonObject& message);
    void navigate(const QJsonObject& message);
    void answerWaits(const QString& result);
    void sendState(const QJsonObject& message);
    void report(const QString& op, QJsonObject message = {});

    std::unique_ptr<WebView> window_;
    WebPageChannel* channel_ = nullptr;
    /// The sequence numbers of the navigations waited for.
    std::vector<qint64> waits_;
    bool placed_ = false;
};

}  // namespace quorvalen
