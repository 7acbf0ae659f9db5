#pragma once

#include "base/String.h"
#include "ui/toolkit/HtmlResult.h"
#include "ui/toolkit/Rect.h"

namespace quorvalen {

/// The web-page window as the controller sees it: a top-level browser window in which the service's pages
/// open, with "Back" and "Refresh" in its menu bar, that hides instead of closing and keeps its page. Links,
/// scripts and requests for new windows navigate inside this one window.
///
/// The window runs in a process of its own, started on first use (`show` or `navigate`) and kept while
/// the program runs; when that process ends (it crashed or was killed), the window counts as closed and the
/// next `show` starts it again. Only http and https pages and "about:blank" are opened.
///
/// Thread: UI thread only. Ownership: the program's services own it; it outlives the controller.
class WebPageView {
public:
    virtual ~WebPageView() = default;

    /// Gives the window the title, starts loading the URL (without waiting) and shows the window on top at
    /// `place` (screen coordinates; an empty rectangle keeps the window's place, centred on the screen the
    /// first time). False when the URL is not one the window opens; nothing happens then.
    virtual bool show(const String& url, const String& title, const Rect& place) = 0;
    /// Loads the URL in the window, shown or not. With wait, runs the UI message loop until the page
    /// finished loading (successfully or not) or `stop` was called. `Failed` for a URL the window does not
    /// open or when its process ended meanwhile, `Aborted` when stopped, else `Ok`.
    virtual HtmlResult navigate(const String& url, bool wait) = 0;
    /// Stops the page's loading and ends a running wait with `Aborted`.
    virtual void stop() = 0;
    /// True when no page is loading.
    virtual bool isComplete() const = 0;
    /// Brings the window above the other windows (it is not shown when hidden).
    virtual void raise() = 0;
    /// The page before in the window's history; nothing without one.
    virtual void back() = 0;
    /// Loads the page anew.
    virtual void refresh() = 0;
    /// True while the window is on screen: false before the first `show`, after the user closed it and
    /// after its process ended.
    virtual bool isShown() const = 0;
};

}  // namespace quorvalen
