#include "ui/webview/WebView.h"

#include "platform/QtText.h"
#include "platform/Resources.h"
#include "ui/toolkit/MessageLoop.h"
#include "ui/webview/WebViewPage.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QMenuBar>
#include <QPixmap>
#include <QUrl>
#include <QWebEngineView>

namespace quorvalen {

namespace {

constexpr int kWindowIcon = 5052;

}  // namespace

WebView::WebView(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("WebView"));
    // A top-level window even when the owner passes its own window: it is a browser of its own.
    setWindowFlag(Qt::Window);
    QByteArray icon;
    QPixmap pixmap;
    if (resourceData("ICON", kWindowIcon, icon) && pixmap.loadFromData(icon)) {
        setWindowIcon(QIcon(pixmap));
    }
    QAction* backAction = menuBar()->addAction(QStringLiteral("Back"));
    backAction->setObjectName(QString::number(kBackCommand));
    connect(backAction, &QAction::triggered, this, [this] { back(); });
    QAction* refreshAction = menuBar()->addAction(QStringLiteral("Refresh"));
    refreshAction->setObjectName(QString::number(kRefreshCommand));
    connect(refreshAction, &QAction::triggered, this, [this] { refresh(); });
}

WebView::~WebView() {
    // The view lets go of the page before the page goes.
    delete view_;
    delete page_;
}

void WebView::makeEngine() {
    if (view_ != nullptr) {
        return;
    }
    page_ = new WebViewPage(nullptr);
    view_ = new QWebEngineView;
    view_->setObjectName(QStringLiteral("WebViewEngine"));
    view_->setPage(page_);
    connect(page_, &QWebEnginePage::loadStarted, this, [this] { loading_ = true; });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) {
        loading_ = false;
        postMessageLoopCheck();
    });
    setCentralWidget(view_);
}

bool WebView::isComplete() const {
    return !loading_;
}

void WebView::stop() {
    stopped_ = true;
    if (view_ != nullptr) {
        view_->stop();
    }
    postMessageLoopCheck();
}

bool WebView::waitEnded(void* argument) {
    const auto* view = static_cast<const WebView*>(argument);
    return view->stopped_ || view->isComplete();
}

HtmlResult WebView::navigate(const String& url, bool wait) {
    const QUrl target(toQString(url));
    if (!target.isValid() || target.isEmpty()) {
        return HtmlResult::Failed;
    }
    makeEngine();
    // Loading starts with this call, before the engine reports it.
    loading_ = true;
    view_->load(target);
    if (!wait) {
        return HtmlResult::Ok;
    }
    stopped_ = false;
    runMessageLoop(&WebView::waitEnded, this);
    return stopped_ ? HtmlResult::Aborted : HtmlResult::Ok;
}

void WebView::back() {
    // Without history there is nowhere to go back to, and nothing happens.
    if (view_ != nullptr) {
        view_->back();
    }
}

void WebView::refresh() {
    if (view_ != nullptr) {
        view_->reload();
    }
}

void WebView::showEvent(QShowEvent* event) {
    makeEngine();
    QMainWindow::showEvent(event);
}

void WebView::closeEvent(QCloseEvent* event) {
    // Closing only hides: the window keeps its page for the next show.
    event->ignore();
    hide();
}

}  // namespace quorvalen
