#pragma once

#include <QMainWindow>

#include <functional>

class QUrl;
class QWebEnginePage;
class QWebEngineView;

namespace quorvalen {

/// The window in which the program's web-page process shows its service's web pages. Unlike the chat page
/// it is a real browser: links, scripts and requests for new windows all navigate inside this one window.
/// It has a menu bar with "Back" and "Refresh", keeps JavaScript dialogs silent, refuses pages whose
/// certificate does not verify (the engine shows its error page), and hides instead of closing, keeping its
/// page.
///
/// The web engine behind it is made on the first show or load, not with the window. The process must have
/// been prepared with `prepareWebEngine`.
///
/// Thread: UI thread only. Made hidden and top-level; the owner sizes, shows and deletes it.
class WebView : public QMainWindow {
public:
    /// Menu commands; also the `objectName`s of the menu bar's actions.
    static constexpr int kBackCommand = 32779;
    static constexpr int kRefreshCommand = 32782;

    /// What the window reports; each may be empty.
    struct Events {
        std::function<void()> loadStarted;
        /// A load ended: finished (ok), failed, or stopped by the page. The end of a load stopped through
        /// `stop` is not reported: it ended with that call.
        std::function<void(bool ok)> loadFinished;
        /// The user closed the window, which is hidden now.
        std::function<void()> closed;
    };

    explicit WebView(Events events, QWidget* parent = nullptr);
    ~WebView() override;

    /// Starts loading the URL; it counts as loading from this call on.
    void load(const QUrl& url);
    /// Stops the page's loading.
    void stop();
    /// The page before in the history; nothing without one.
    void back();
    void refresh();
    /// True when no page is loading.
    bool isComplete() const { return !loading_; }
    /// Whether the last load that ended succeeded.
    bool lastLoadOk() const { return lastLoadOk_; }

    /// The engine's view; null until the first show or load.
    QWebEngineView* engineView() const { return view_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void makeEngine();

    Events events_;
    QWebEnginePage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
    bool loading_ = false;
    bool lastLoadOk_ = false;
    /// The engine reported a load's start and not yet its end.
    bool engineLoading_ = false;
    /// `stop` was called during that load: the engine reports its end later, possibly after the next load
    /// was asked for, and that end is not the next load's.
    bool endOfStoppedLoadDue_ = false;
};

}  // namespace quorvalen
