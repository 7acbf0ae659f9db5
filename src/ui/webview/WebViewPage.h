#pragma once

#include <QWebEnginePage>

namespace quorvalen {

/// The page of the web-page window: requests for new windows load their address in this page, JavaScript
/// dialogs are answered silently (alerts dismissed, confirmations and prompts cancelled) and certificate
/// errors are refused.
///
/// Thread: UI thread only; owned by the window.
class WebViewPage : public QWebEnginePage {
public:
    explicit WebViewPage(QObject* parent);

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                          QString* result) override;
};

}  // namespace quorvalen
