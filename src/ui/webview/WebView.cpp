#include "ui/webview/WebView.h"

#include "platform/Resources.h"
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

void run(const std::function<void()>& event) {
    if (event) {
        event();
    }
}

}  // namespace

WebView::WebView(Events events, QWidget* parent) : QMainWindow(parent), events_(std::move(events)) {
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
    // The engine reports one start and one end for each stretch of loading; a load asked for while one
    // goes on joins it.
    connect(page_, &QWebEnginePage::loadStarted, this, [this] {
        engineLoading_ = true;
        loading_ = true;
        run(events_.loadStarted);
    });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        engineLoading_ = false;
        lastLoadOk_ = ok;
        if (endOfStoppedLoadDue_) {
            // The stopped load's end; a load asked for since is still to start and end.
            endOfStoppedLoadDue_ = false;
            return;
        }
        loading_ = false;
        if (events_.loadFinished) {
            events_.loadFinished(ok);
        }
    });
    setCentralWidget(view_);
}

void WebView::load(const QUrl& url) {
    makeEngine();
    // Loading starts with this call, before the engine reports it.
    loading_ = true;
    view_->load(url);
}

void WebView::stop() {
    if (view_ != nullptr) {
        view_->stop();
    }
    // The engine reports the stopped load's end later, or not at all when it had not started yet.
    endOfStoppedLoadDue_ = endOfStoppedLoadDue_ || engineLoading_;
    loading_ = false;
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
    run(events_.closed);
}

}  // namespace quorvalen
