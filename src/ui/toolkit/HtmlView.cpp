#include "ui/toolkit/HtmlView.h"

#include "base/DebugOutput.h"
#include "platform/QtText.h"
#include "ui/toolkit/MessageLoop.h"
#include "ui/toolkit/NearestTextPosition.h"
#include "ui/toolkit/SelectionMimeData.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace quorvalen {

namespace {

/// The style elements of a fragment; the first capture is the style sheet.
const QRegularExpression& styleElement() {
    static const QRegularExpression pattern(
        QStringLiteral("<style\\b[^>]*>(.*?)</style\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

/// The style sheet with its element names in lower case. HTML element names are case-blind and a style
/// element in a page matches them so, but a document's default style sheet compares them exactly against
/// the parser's lower-case names ("DIV.info" would never match). Class names, ids and everything inside
/// the rules' braces keep their case.
QString withLowerCaseElementNames(const QString& css) {
    QString result = css;
    int depth = 0;
    QChar previous = QLatin1Char(' ');
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c == QLatin1Char('/') && i + 1 < result.size() && result.at(i + 1) == QLatin1Char('*')) {
            const qsizetype close = result.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? result.size() : close + 1;
            continue;
        }
        if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            depth = depth > 0 ? depth - 1 : 0;
        } else if (depth == 0 && c.isLetter() && QStringLiteral(" \t\r\n,>+~};").contains(previous)) {
            // An element name starts a compound selector: lower it up to the end of the name.
            qsizetype end = i;
            while (end < result.size() &&
                   (result.at(end).isLetterOrNumber() || result.at(end) == QLatin1Char('-'))) {
                result[end] = result.at(end).toLower();
                ++end;
            }
            i = end - 1;
        }
        previous = result.at(i);
    }
    return result;
}

}  // namespace

HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent), selection_(*document()) {
    setObjectName(QStringLiteral("HtmlView"));
    // The style draws the frame's lines one of the screen's pixels wide. At a scale factor the frame is wider
    // than its lines, and the windows that hold a page leave its place to it: the rest of the frame shows
    // whatever the screen held there (black at first) unless the page fills it.
    setAutoFillBackground(true);
    // Links are reported, never followed: the page stays as it is and the address goes to openUrl.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { openUrl(fromQString(url.toString())); });
    // The selection keeps its ends as lines are written, but the lines between them may move: they are shown
    // anew.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        selection_.documentChanged();
        if (selectionShown_) {
            showSelectionLater();
        }
        keepLinkFocusOnItsLink();
    });
    // QTextEdit's own selectAll (called through a QTextEdit pointer or by its slot's name) selects in the
    // text cursor, which would show a second highlight: the page selects instead.
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        const QTextCursor cursor = textCursor();
        if (cursor.hasSelection() && cursor.selectionStart() == 0 &&
            cursor.selectionEnd() == document()->characterCount() - 1) {
            selectPage();
        }
    });
}

HtmlView::~HtmlView() = default;

bool HtmlView::isComplete() const {
    return true;
}

void HtmlView::stop() {
    stopped_ = true;
    postMessageLoopCheck();
}

bool HtmlView::waitEnded(void* argument) {
    const auto* view = static_cast<const HtmlView*>(argument);
    return view->stopped_ || view->isComplete();
}

HtmlResult HtmlView::navigate(const String& url, bool wait) {
    const QUrl target(toQString(url));
    if (!target.isValid() || target.isEmpty()) {
        return HtmlResult::Failed;
    }
    // setSource ends in doSetSource, which hands the address on instead of loading it.
    setSource(target);
    if (!wait) {
        return HtmlResult::Ok;
    }
    stopped_ = false;
    runMessageLoop(&HtmlView::waitEnded, this);
    return stopped_ ? HtmlResult::Aborted : HtmlResult::Ok;
}

void HtmlView::clear() {
    pageStyle_.clear();
    scratch_.setDefaultStyleSheet(QString());
    document()->clear();
    run_ = nullptr;
    setTopMargin(static_cast<int>(document()->documentMargin()));
    verticalScrollBar()->setValue(0);
    selection_.clear();
    dragging_ = false;
    autoScroll_.stop();
    showSelection();
}

void HtmlView::selectPage() {
    dropCursorSelection();
    selection_.set(0, document()->characterCount() - 1);
    showSelection();
}

void HtmlView::copySelection() {
    if (hasSelection()) {
        QGuiApplication::clipboard()->setMimeData(createMimeDataFromSelection());
    }
}

void HtmlView::setSelection(int anchor, int position) {
    dropCursorSelection();
    selection_.set(anchor, position);
    showSelection();
}

bool HtmlView::hasSelection() const {
    return selection_.shown().has_value();
}

int HtmlView::selectionAnchor() const {
    return selection_.anchor();
}

int HtmlView::selectionPosition() const {
    return selection_.position();
}

int HtmlView::positionAt(QPoint viewportPoint) const {
    // A point beyond the view (a drag held above it) means the line at its edge: the autoscroll brings the
    // next lines there one step at a time.
    const QRect visible = viewport()->rect();
    const QPoint inView(std::clamp(viewportPoint.x(), visible.left(), visible.right()),
                        std::clamp(viewportPoint.y(), visible.top(), visible.bottom()));
    return nearestTextPosition(*document(),
                               inView + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
}

bool HtmlView::onShownSelection(QPoint viewportPoint) const {
    if (!selectionShown_ || selection_.isEmpty()) {
        return false;
    }
    const QPointF inPage =
        QPointF(viewportPoint) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QTextBlock block = document()->findBlock(positionAt(viewportPoint));
    const auto part = PageSelection::selectedLineOf(*document(), block, selection_.start(), selection_.end());
    if (!part.has_value() || block.layout() == nullptr) {
        return false;
    }
    // The highlight of the row at the point's height: from the x of the part's first position in the row to
    // that of its last. Nothing beside it is highlighted (an avatar, the strip below it, a line's end).
    const QPointF origin = document()->documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLayout& layout = *block.layout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine row = layout.lineAt(i);
        const QRectF rect = row.rect().translated(origin);
        if (inPage.y() < rect.top() || inPage.y() >= rect.bottom()) {
            continue;
        }
        const int rowStart = block.position() + row.textStart();
        const int from = std::max(part->first, rowStart);
        const int to = std::min(part->second, rowStart + row.textLength());
        if (from >= to) {
            return false;
        }
        const qreal left = origin.x() + row.cursorToX(from - block.position());
        const qreal right = origin.x() + row.cursorToX(to - block.position());
        return inPage.x() >= std::min(left, right) && inPage.x() <= std::max(left, right);
    }
    return false;
}

void HtmlView::dragTo(QPoint viewportPoint) {
    const int anchor = selection_.anchor();
    const int position = selection_.position();
    selection_.extendTo(positionAt(viewportPoint));
    if (selection_.anchor() != anchor || selection_.position() != position) {
        showSelection();
    }
}

void HtmlView::showSelection() {
    showPending_ = false;
    QList<QTextEdit::ExtraSelection> shown;
    if (!selection_.isEmpty()) {
        // The colours and the form QTextEdit gives the selection of its own cursor.
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QTextCharFormat format;
        format.setBackground(palette().brush(group, QPalette::Highlight));
        format.setForeground(palette().brush(group, QPalette::HighlightedText));
        QStyleOption option;
        option.initFrom(this);
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this) != 0) {
            format.setProperty(QTextFormat::FullWidthSelection, true);
        }
        const QList<QTextCursor> parts = selection_.lineParts();
        shown.reserve(parts.size());
        for (const QTextCursor& part : parts) {
            shown.append({part, format});
        }
    }
    selectionShown_ = !shown.isEmpty();
    setExtraSelections(shown);
}

void HtmlView::showSelectionLater() {
    if (showPending_) {
        return;
    }
    showPending_ = true;
    // After the edit that called: a page grows by several edits a line, and the blocks hidden between runs
    // are hidden only once a run is in place.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (showPending_) {
                showSelection();
            }
        },
        Qt::QueuedConnection);
}

void HtmlView::offerPrimarySelection() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && hasSelection()) {
        clipboard->setMimeData(createMimeDataFromSelection(), QClipboard::Selection);
    }
}

void HtmlView::dropCursorSelection() {
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        // The page stays where the reader has it: a new text cursor is scrolled into view, and this one may
        // be far from it (a link reached with Tab before the page was scrolled).
        const int top = verticalScrollBar()->value();
        const int left = horizontalScrollBar()->value();
        cursor.clearSelection();
        setTextCursor(cursor);
        verticalScrollBar()->setValue(top);
        horizontalScrollBar()->setValue(left);
    }
}

void HtmlView::keepLinkFocusOnItsLink() {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        return;
    }
    // The link: the fragments of one address from the focus's start on, in its block. The start moves past
    // text written before the link, so it stays the link's.
    const int start = cursor.selectionStart();
    const QTextBlock block = document()->findBlock(start);
    QString href;
    int end = -1;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() + fragment.length() <= start) {
            continue;
        }
        const QTextCharFormat format = fragment.charFormat();
        if (end < 0) {
            if (fragment.position() != start || !format.isAnchor() || format.anchorHref().isEmpty()) {
                break;
            }
            href = format.anchorHref();
        } else if (!format.isAnchor() || format.anchorHref() != href) {
            break;
        }
        end = fragment.position() + fragment.length();
    }
    if (end < 0) {
        dropCursorSelection();  // its link went
        return;
    }
    if (end == cursor.selectionEnd()) {
        return;
    }
    // Text was written where the link ends, and the text cursor took it in. The link is focused again as
    // Tab focuses it, from just before it: its focus frame and Enter come with that focus only. The page
    // stays where the reader has it.
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    QTextCursor before(document());
    if (start > 0) {
        before.setPosition(start - 1);
        before.setPosition(start, QTextCursor::KeepAnchor);
    }
    setTextCursor(before);
    focusNextPrevChild(true);
    verticalScrollBar()->setValue(top);
    horizontalScrollBar()->setValue(left);
}

void HtmlView::writeHtml(const String& html, Qt::LayoutDirection direction) {
    const QString fragment = toQString(html);
    // The fragment is parsed on its own page first: inserted straight after a new block, its first block
    // would take that block's format and lose its own (margins, alignment).
    scratch_.clear();
    QTextCursor(&scratch_).insertHtml(fragment);
    if (direction != Qt::LayoutDirectionAuto) {
        for (QTextBlock block = scratch_.begin(); block.isValid(); block = block.next()) {
            QTextBlockFormat format = block.blockFormat();
            if (format.layoutDirection() == Qt::LayoutDirectionAuto) {
                format.setLayoutDirection(direction);
                QTextCursor(block).setBlockFormat(format);
            }
        }
    }
    QTextCursor parsed(&scratch_);
    QTextTable* opening = openingBreak(scratch_);
    const std::optional<BlankBreak::LeftOut> leftOut =
        opening != nullptr ? blankBreak_.leaveOut(*opening, document()->defaultFont()) : std::nullopt;
    if (leftOut.has_value()) {
        // The run starts with what follows the break, as far down as the break would have put it.
        parsed.setPosition(opening->lastPosition() + 1);
    }
    parsed.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QTextBlockFormat firstFormat = scratch_.findBlock(parsed.selectionStart()).blockFormat();

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (opening != nullptr || (run_ == nullptr && holdsAFloat(scratch_))) {
        cursor = startRun(leftOut);
        cursor.setBlockFormat(firstFormat);
    } else if (run_ != nullptr) {
        cursor.setPosition(run_->lastPosition());
        cursor.insertBlock(firstFormat, QTextCharFormat());
    } else if (document()->isEmpty()) {
        cursor.setBlockFormat(firstFormat);
    } else {
        // Without a block of its own a fragment would run on in the last line of the one before it.
        cursor.insertBlock(firstFormat, QTextCharFormat());
    }
    cursor.insertFragment(QTextDocumentFragment(parsed));
    cursor.endEditBlock();

    // The fragment's style sheets apply to every later fragment, parsed once here rather than with each one.
    bool styled = false;
    for (QRegularExpressionMatchIterator it = styleElement().globalMatch(fragment); it.hasNext();) {
        pageStyle_ += withLowerCaseElementNames(it.next().captured(1));
        pageStyle_ += QLatin1Char('\n');
        styled = true;
    }
    if (styled) {
        scratch_.setDefaultStyleSheet(pageStyle_);
    }
}

QTextTable* HtmlView::openingBreak(QTextDocument& parsed) {
    const QList<QTextFrame*> frames = parsed.rootFrame()->childFrames();
    if (frames.isEmpty()) {
        return nullptr;
    }
    // A table that nothing stands before opens at the fragment's first position.
    auto* table = qobject_cast<QTextTable*>(frames.front());
    if (table == nullptr || table->firstPosition() > 1 ||
        table->frameFormat().position() != QTextFrameFormat::InFlow) {
        return nullptr;
    }
    const QTextLength width = table->format().width();
    return width.type() == QTextLength::PercentageLength && width.rawValue() >= 100 ? table : nullptr;
}

bool HtmlView::holdsAFloat(QTextDocument& parsed) {
    const QList<QTextFrame*> frames = parsed.rootFrame()->childFrames();
    return std::any_of(frames.begin(), frames.end(), [](const QTextFrame* frame) {
        return frame->frameFormat().position() != QTextFrameFormat::InFlow;
    });
}

QTextCursor HtmlView::startRun(const std::optional<BlankBreak::LeftOut>& blankBreak) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextFrameFormat format;
    format.setBorder(0);
    format.setMargin(0);
    format.setPadding(0);
    if (blankBreak.has_value()) {
        format.setTopMargin(blankBreak->height);
    }
    run_ = cursor.insertFrame(format);
    // Qt keeps a block after every frame: here the page's last block, empty, which would add a line's height
    // below the run. Hidden, it takes no room; so does the one left between this run and the one before.
    document()->lastBlock().setVisible(false);
    QTextBlock before = document()->findBlock(run_->firstPosition() - 1);
    if (before.isValid() && before.length() == 1 &&
        document()->frameAt(before.position()) == document()->rootFrame()) {
        before.setVisible(false);
    }
    return cursor;
}

QTextCursor HtmlView::getElementById(const String& id) const {
    const QString name = toQString(id);
    if (name.isEmpty()) {
        return {};
    }
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorNames().contains(name)) {
                QTextCursor cursor(document());
                cursor.setPosition(fragment.position());
                return cursor;
            }
        }
    }
    return {};
}

int HtmlView::scrollTop() const {
    return verticalScrollBar()->value();
}

void HtmlView::setScrollTop(int top) {
    verticalScrollBar()->setValue(top);
}

int HtmlView::scrollHeight() const {
    return static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height()));
}

int HtmlView::clientHeight() const {
    return viewport()->height();
}

int HtmlView::topMargin() const {
    return static_cast<int>(document()->rootFrame()->frameFormat().topMargin());
}

void HtmlView::setTopMargin(int margin) {
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setTopMargin(margin);
    root->setFrameFormat(format);
}

void HtmlView::addPageCommands(QMenu& menu) {
    QAction* copyAction = menu.addAction(QStringLiteral("Copy"));
    copyAction->setObjectName(QString::number(kCopyCommand));
    copyAction->setEnabled(hasSelection());
    connect(copyAction, &QAction::triggered, this, [this] { copySelection(); });
    QAction* selectAllAction = menu.addAction(QStringLiteral("Select All"));
    selectAllAction->setObjectName(QString::number(kSelectAllCommand));
    connect(selectAllAction, &QAction::triggered, this, [this] { selectPage(); });
}

void HtmlView::showContextMenu(const QPoint& globalPos) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("HtmlViewMenu"));
    addPageCommands(menu);
    menu.exec(globalPos);
}

void HtmlView::openUrl(const String& url) {
    openWebOrMailUrl(url);
}

bool HtmlView::openWebOrMailUrl(const String& url) {
    const QUrl target(toQString(url));
    const QString scheme = target.scheme().toLower();
    // Only addresses a browser or mail program opens safely leave the page; a file or program link in a
    // message from a contact must not start anything on this machine.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(target);
        return true;
    }
    const std::string line = "HtmlView::openUrl() dropped a link of scheme \"" + scheme.toStdString() + "\"";
    OutputDebugText(line.c_str());
    return false;
}

void HtmlView::doSetSource(const QUrl& name, QTextDocument::ResourceType /*type*/) {
    if (name.isValid() && !name.isEmpty()) {
        openUrl(fromQString(name.toString()));
    }
}

QMimeData* HtmlView::createMimeDataFromSelection() const {
    // What the page shows selected, without what it does not highlight at the ends (a wrapped row's last
    // space).
    const auto shown = selection_.shown().value_or(std::make_pair(0, 0));
    return new SelectionMimeData(*document(), shown.first, shown.second);
}

void HtmlView::contextMenuEvent(QContextMenuEvent* event) {
    showContextMenu(event->globalPos());
    event->accept();
}

void HtmlView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTextBrowser::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const int at = positionAt(point);
    pressesBefore_ = {pressesBefore_.back(), Press{event->timestamp(), point}};
    // Timed by the events' own clock, as the double click was: a busy page reads them late.
    const bool tripleClick =
        doubleClickTime_.has_value() &&
        event->timestamp() - *doubleClickTime_ < static_cast<quint64>(QApplication::doubleClickInterval()) &&
        (point - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
    doubleClickTime_.reset();
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    if (!tripleClick && !shift && onShownSelection(point)) {
        // A press on the selection as shown may drag it out, as from a text view; released where it was, it
        // is a click.
        pressedOnSelection_ = point;
        pressedLink_ = anchorAt(point);
        event->accept();
        return;
    }
    dropCursorSelection();
    pressedLink_ = tripleClick || shift ? QString() : anchorAt(point);
    if (tripleClick) {
        selection_.begin(at, PageSelection::Unit::Line);
    } else if (shift) {
        selection_.extendTo(at);
    } else {
        selection_.begin(at, PageSelection::Unit::Character);
    }
    dragging_ = true;
    showSelection();
    event->accept();
}

void HtmlView::mouseMoveEvent(QMouseEvent* event) {
    if (pressedOnSelection_.has_value() && (event->buttons() & Qt::LeftButton) != 0) {
        if ((event->position().toPoint() - *pressedOnSelection_).manhattanLength() >=
            QApplication::startDragDistance()) {
            pressedOnSelection_.reset();
            pressedLink_.clear();
            // Qt runs the drag to its drop, which takes the release.
            auto* drag = new QDrag(this);
            drag->setMimeData(createMimeDataFromSelection());
            drag->exec(Qt::CopyAction);
        }
        event->accept();
        return;
    }
    pressedOnSelection_.reset();
    if (!dragging_ || (event->buttons() & Qt::LeftButton) == 0) {
        // No drag: the base view shows the link under the pointer. It never sees a drag, which it would
        // scroll with a timer of its own that only its release stops.
        dragging_ = false;
        QTextBrowser::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    dragTo(point);
    if (viewport()->rect().contains(point)) {
        autoScroll_.stop();
    } else if (!autoScroll_.isActive()) {
        autoScroll_.start(100, this);
    }
    event->accept();
}

void HtmlView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressedOnSelection_.has_value()) {
        // A click on the selection: it goes, as with a click anywhere.
        selection_.begin(positionAt(*pressedOnSelection_), PageSelection::Unit::Character);
        pressedOnSelection_.reset();
        dropCursorSelection();
        showSelection();
        dragging_ = true;
    }
    if (event->button() != Qt::LeftButton || !dragging_) {
        QTextBrowser::mouseReleaseEvent(event);
        return;
    }
    dragging_ = false;
    autoScroll_.stop();
    const QString link = std::exchange(pressedLink_, QString());
    if (hasSelection()) {
        offerPrimarySelection();
    } else if (!link.isEmpty() && anchorAt(event->position().toPoint()) == link) {
        // A click on a link, as QTextBrowser reports one.
        emit anchorClicked(QUrl(link));
    }
    event->accept();
}

void HtmlView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTextBrowser::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Qt makes a double click of two presses near each other in any windows of the program: the first may
    // have opened this page's window (a click on a contact in the list), under the pointer. A double click
    // whose first press the page never got is the page's first press.
    // (Delivered after the press of its second click, where Qt delivers that too, it follows the one before.)
    const std::optional<Press>& first =
        pressesBefore_.back().has_value() && pressesBefore_.back()->time == event->timestamp()
            ? pressesBefore_.front()
            : pressesBefore_.back();
    const int near = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    if (!first.has_value() ||
        event->timestamp() - first->time > static_cast<quint64>(QApplication::doubleClickInterval()) ||
        std::abs(point.x() - first->point.x()) > near || std::abs(point.y() - first->point.y()) > near) {
        mousePressEvent(event);
        return;
    }
    dropCursorSelection();
    pressedLink_.clear();
    pressedOnSelection_.reset();
    selection_.begin(positionAt(point), PageSelection::Unit::Word);
    dragging_ = true;
    doubleClickPoint_ = point;
    doubleClickTime_ = event->timestamp();
    showSelection();
    offerPrimarySelection();
    event->accept();
}

void HtmlView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectPage();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void HtmlView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != autoScroll_.timerId()) {
        QTextBrowser::timerEvent(event);
        return;
    }
    if (!dragging_ || (QGuiApplication::mouseButtons() & Qt::LeftButton) == 0) {
        autoScroll_.stop();
        return;
    }
    // As QTextEdit scrolls a drag held beyond its edge: a step at a time, sooner the further beyond.
    const QPoint point = viewport()->mapFromGlobal(QCursor::pos());
    const QRect visible = viewport()->rect();
    const int deltaY = std::max(point.y() - visible.top(), visible.bottom() - point.y()) - visible.height();
    const int deltaX = std::max(point.x() - visible.left(), visible.right() - point.x()) - visible.width();
    const int delta = std::max(deltaX, deltaY);
    if (delta < 0) {
        autoScroll_.stop();
        return;
    }
    const int pace = std::max(delta, 7);
    autoScroll_.start(4900 / (pace * pace), this);
    if (deltaY > 0) {
        verticalScrollBar()->triggerAction(point.y() < visible.center().y()
                                               ? QAbstractSlider::SliderSingleStepSub
                                               : QAbstractSlider::SliderSingleStepAdd);
    }
    if (deltaX > 0) {
        horizontalScrollBar()->triggerAction(point.x() < visible.center().x()
                                                 ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
    }
    dragTo(point);
}

void HtmlView::focusInEvent(QFocusEvent* event) {
    QTextBrowser::focusInEvent(event);
    if (selectionShown_) {
        showSelection();  // in the active colours
    }
}

void HtmlView::focusOutEvent(QFocusEvent* event) {
    QTextBrowser::focusOutEvent(event);
    if (selectionShown_) {
        showSelection();
    }
}

void HtmlView::changeEvent(QEvent* event) {
    QTextBrowser::changeEvent(event);
    if (selectionShown_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) {
        showSelection();
    }
}

}  // namespace quorvalen
