#pragma once

#include "base/String.h"
#include "ui/toolkit/HtmlResult.h"

#include <QMainWindow>

class QWebEnginePage;
class QWebEngineView;

namespace quorvalen {

/// The window in which the program shows its service's web pages. Unlike the chat page it is a real
/// browser: links, scripts and requests for new windows all navigate inside this one window. It has a menu
/// bar with "Back" and "Refresh", keeps JavaScript dialogs silent, refuses pages whose certificate does not
/// verify (the engine shows its error page), and hides instead of closing, keeping its page.
///
/// The web engine behind it is costly (about 200 MB), so it is made on the first show or navigation, not
/// with the window. The process must have been prepared with `prepareWebEngine`.
///
/// Thread: UI thread only. Made hidden and top-level; the owner sizes, shows and deletes it.
class WebView : public QMainWindow {
public:
    /// Menu commands; also the `objectName`s of the menu bar's actions.
    static constexpr int kBackCommand = 32779;
    static constexpr int kRefreshCommand = 32782;

    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    /// True when no page is loading or the wait was stopped.
    virtual bool isComplete() const;
    /// Stops the page's loading and ends a running `navigate(url, true)` wait with `Aborted`.
    virtual void stop();
    /// Loads the URL in the window. With wait, runs the UI message loop until the page finished loading
    /// (successfully or not) or `stop` was called. `Failed` for an invalid URL, `Aborted` when stopped,
    /// else `Ok`.
    virtual HtmlResult navigate(const String& url, bool wait);

    /// The engine's view; null until the first show or navigation.
    QWebEngineView* engineView() const { return view_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static bool waitEnded(void* argument);
    void makeEngine();
    void back();
    void refresh();

    QWebEnginePage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
    bool loading_ = false;
    bool stopped_ = false;
};

}  // namespace quorvalen
