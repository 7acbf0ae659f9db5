#include "ui/webview/WebViewPage.h"

#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>

namespace quorvalen {

WebViewPage::WebViewPage(QObject* parent) : QWebEnginePage(parent) {
    setObjectName(QStringLiteral("WebViewPage"));
    // A page whose certificate does not verify could be anyone's: the engine shows its error page instead.
    connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
        QWebEngineCertificateError refused(error);
        refused.rejectCertificate();
    });
    // A page handed over as the new window would arrive without this page's history; loading the address
    // here keeps Back working.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { load(request.requestedUrl()); });
}

QWebEnginePage* WebViewPage::createWindow(WebWindowType /*type*/) {
    // The request was already loaded in this page (newWindowRequested): no window of its own.
    return nullptr;
}

void WebViewPage::javaScriptAlert(const QUrl& /*securityOrigin*/, const QString& /*message*/) {}

bool WebViewPage::javaScriptConfirm(const QUrl& /*securityOrigin*/, const QString& /*message*/) {
    return false;
}

bool WebViewPage::javaScriptPrompt(const QUrl& /*securityOrigin*/, const QString& /*message*/,
                                   const QString& /*defaultValue*/, QString* /*result*/) {
    return false;
}

}  // namespace quorvalen
