#pragma once

#include "base/String.h"
#include "ui/toolkit/HtmlResult.h"

#include <QString>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

class QMenu;

namespace quorvalen {

/// An HTML page the program writes piece by piece (the chat page and the hover card derive from it). The
/// page never navigates itself: a clicked link, and the view's own `navigate`, go to `openUrl`, whose base
/// form hands web and mail addresses to the desktop. Pictures come only from local files and the program's
/// resources; nothing is fetched from the network.
///
/// The page metrics are those of a scrolled document: `scrollTop` is how far the page is scrolled,
/// `scrollHeight` the height of the whole page (content plus `topMargin`, which may be smaller than the
/// view), `clientHeight` the visible height.
///
/// Thread: UI thread only. Made hidden and without a parent unless given one; the owner places it.
class HtmlView : public QTextBrowser {
public:
    /// Context-menu commands; also the `objectName`s of their menu actions.
    static constexpr int kCopyCommand = 55401;
    static constexpr int kSelectAllCommand = 55402;

    explicit HtmlView(QWidget* parent = nullptr);
    ~HtmlView() override;

    /// True once the page is loaded. The page is written synchronously, so the base view is always complete;
    /// subclasses that load asynchronously redefine it, and a waiting `navigate` asks it.
    virtual bool isComplete() const;
    /// Ends a running `navigate(url, true)` wait, which then returns `Aborted`.
    virtual void stop();
    /// Offers the URL to the page, which never navigates: it goes to `openUrl`. With wait, runs the UI
    /// message loop until `isComplete` (at once for the base view). `Failed` for an invalid URL (nothing
    /// reaches `openUrl`), `Aborted` when `stop` was called while waiting, else `Ok`.
    virtual HtmlResult navigate(const String& url, bool wait);
    /// A fresh blank page: every fragment and style written so far is gone, scrolling and the top margin
    /// are back to their start.
    virtual void clear();

    /// Appends an HTML fragment as a new block at the end of the page. A style element in a fragment
    /// applies to that fragment and to every fragment written after it, as it would in one document.
    void writeHtml(const String& html);

    /// A cursor at the start of the element whose id (or anchor name) is id; a null cursor when no
    /// element of the page has it.
    QTextCursor getElementById(const String& id) const;

    int scrollTop() const;
    /// Scrolls the page; clamped to [0, scrollHeight - clientHeight].
    void setScrollTop(int top);
    int scrollHeight() const;
    int clientHeight() const;
    int topMargin() const;
    void setTopMargin(int margin);

    /// The page's menu at a global screen point: "Copy" (greyed without a selection) and "Select All".
    /// Returns when the menu closes.
    virtual void showContextMenu(const QPoint& globalPos);
    /// A link of the page was clicked. The base view opens it with `openWebOrMailUrl`; subclasses route
    /// their own links.
    virtual void openUrl(const String& url);
    /// Opens an http, https or mailto address with the desktop's handler; drops every other scheme (a file or
    /// program link from a contact must not start anything here) with a log line and returns false.
    static bool openWebOrMailUrl(const String& url);

protected:
    /// Adds "Copy" and "Select All", which act when triggered, to a page menu, for subclasses that build
    /// their own.
    void addPageCommands(QMenu& menu);

    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static bool waitEnded(void* argument);
    /// Whether a frame (a table) written from that position on stands right of the page's left edge, where
    /// a floating picture before it pushed it.
    bool placedBesideAFloat(int from) const;

    /// The contents of every style element written so far: the style sheet of later fragments.
    QString pageStyle_;
    /// Where each fragment is parsed, with pageStyle_ as its default style sheet, before it joins the page.
    QTextDocument scratch_;
    bool stopped_ = false;
};

}  // namespace quorvalen
