#pragma once

#include "base/String.h"
#include "ui/toolkit/BlankBreak.h"
#include "ui/toolkit/HtmlResult.h"
#include "ui/toolkit/PageSelection.h"

#include <QBasicTimer>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <array>
#include <optional>
#include <utility>

class QMenu;
class QTextTable;

namespace quorvalen {

/// An HTML page the program writes piece by piece (the chat page and the hover card derive from it). The
/// page never navigates itself: a clicked link, and the view's own `navigate`, go to `openUrl`, whose base
/// form hands web and mail addresses to the desktop. Pictures come only from local files and the program's
/// resources; nothing is fetched from the network.
///
/// The reader selects as in any text view: a drag from where it began to where the pointer is, in either
/// direction and across every run of the page, a double click a word, a triple click a line, a click nothing;
/// Ctrl+A the page, Ctrl+C copies, and a drag that starts on the selection takes its text out. The view keeps
/// that selection itself (`PageSelection`) rather than in its text cursor, which cannot hold one whose ends
/// lie in two runs, and shows it as extra selections, one for the selected part of each line. Its text cursor
/// selects only the link Tab reaches, which is focus rather than a selection: drawn with a focus frame,
/// opened by Enter, never copied, and kept on its link when lines are written after it.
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
    /// are back to their start, nothing is selected.
    virtual void clear();

    /// Selects the whole page: all of its text. QTextEdit's `selectAll` comes here too.
    void selectPage();
    /// Puts the selection on the clipboard (`createMimeDataFromSelection`); nothing without one. (QTextEdit's
    /// `copy` copies only what the text cursor selects.)
    void copySelection();
    /// Selects from the document position anchor to position, as a drag from one to the other would.
    void setSelection(int anchor, int position);
    /// Whether the reader selected text the page shows selected; a link reached with Tab is no selection, and
    /// neither is one of no character the page highlights.
    bool hasSelection() const;
    /// The ends of the selection as document positions: where it began and where it was extended to.
    int selectionAnchor() const;
    int selectionPosition() const;

    /// Appends an HTML fragment as a new block at the end of the page. A style element in a fragment
    /// applies to that fragment and to every fragment written after it, as it would in one document. A
    /// fragment that opens with a full-width table starts a new run of the page; the others join the last
    /// run (see `run_`). An opening table that draws nothing is left out, its height kept (`BlankBreak`).
    /// The fragment's paragraphs whose direction its markup leaves open read in the direction given; left
    /// open here too, Qt takes that of a paragraph's first letter, wherever it stands (also inside an
    /// isolate, which the bidirectional algorithm passes over).
    void writeHtml(const String& html, Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);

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
    /// The selection as the page shows it (`SelectionMimeData`): its plain text one shown line a line, its
    /// formatted forms as Qt makes them.
    QMimeData* createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // The left button selects (and clicks links) here; the other buttons, and the pointer's moves while no
    // drag is on, go to QTextBrowser as before (hovered links).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static bool waitEnded(void* argument);
    /// The full-width table a parsed fragment opens with, if it does; null otherwise. Such a table drops
    /// below every floating picture before it (what a clear does in a browser), so it starts a new run.
    static QTextTable* openingBreak(QTextDocument& parsed);
    static bool holdsAFloat(QTextDocument& parsed);
    /// Opens a new run at the end of the page; returns a cursor in its first, empty block. When the run's
    /// opening break was left out, its height becomes the run's top margin.
    QTextCursor startRun(const std::optional<BlankBreak::LeftOut>& blankBreak);

    /// The text position a viewport point means (`nearestTextPosition`); a point beyond the view means the
    /// line at its edge.
    int positionAt(QPoint viewportPoint) const;
    /// Whether the viewport point is on the selection as the page shows it: on the highlighted part of a row,
    /// not beside it (an avatar, the strip beside one, past a line's end), and never on a selection not
    /// shown.
    bool onShownSelection(QPoint viewportPoint) const;
    /// Moves the dragged end of the selection to the viewport point.
    void dragTo(QPoint viewportPoint);
    /// Shows the selection as it is now: an extra selection for the selected part of each line
    /// (`PageSelection::lineParts`), in the highlight colours of the view's state. Qt repaints only the parts
    /// that changed.
    void showSelection();
    /// Shows the selection again once the present change of the page is over.
    void showSelectionLater();
    /// Gives the selection to the X11 primary selection, as a text view does after a drag.
    void offerPrimarySelection();
    /// Drops the text cursor's selection (a link Tab reached), so that it is not shown beside the reader's.
    void dropCursorSelection();
    /// After an edit: the text cursor's selection (the focus on a link Tab reached) is the link again where
    /// text written at the link's end joined it, and goes where its link went.
    void keepLinkFocusOnItsLink();

    /// The contents of every style element written so far: the style sheet of later fragments.
    QString pageStyle_;
    /// Where each fragment is parsed, with pageStyle_ as its default style sheet, before it joins the page.
    QTextDocument scratch_;
    /// The run the next fragments join: a frame of the page holding the fragments from one that opens with
    /// a full-width table (or holds the page's first floating picture) to the next such one. Floating
    /// pictures (the avatars beside chat lines) are laid out among their own frame's contents only, so each
    /// run stands below the floats of the run before however the page is laid out (a line written, a new
    /// width, a zoom), and finding room beside a float costs the same on a long page as on a short one.
    /// With every float in the page's one frame, a relayout at a new width placed the tables beside earlier
    /// floats and stacked the avatars, and each line looked at every float above it. Null before the first
    /// run and after `clear`.
    QPointer<QTextFrame> run_;
    /// The heights of the blank breaks that open runs.
    BlankBreak blankBreak_;
    bool stopped_ = false;

    PageSelection selection_;
    /// True from a left press (or double click) in the page until its release.
    bool dragging_ = false;
    /// The link under the left press; a release over it without a selection made clicks it.
    QString pressedLink_;
    /// Where the left button was pressed on the selection, until the press drags it out or is released.
    std::optional<QPoint> pressedOnSelection_;
    /// A press this soon after a double click, near it, is a triple click.
    std::optional<quint64> doubleClickTime_;
    QPoint doubleClickPoint_;
    /// The page's last two left presses, the latest last: a double click is one only when the page got its
    /// first press.
    struct Press {
        quint64 time;
        QPoint point;
    };
    std::array<std::optional<Press>, 2> pressesBefore_;
    /// Scrolls the page while a drag is held beyond its top or bottom.
    QBasicTimer autoScroll_;
    /// The selection is shown (as extra selections).
    bool selectionShown_ = false;
    bool showPending_ = false;
};

}  // namespace quorvalen
