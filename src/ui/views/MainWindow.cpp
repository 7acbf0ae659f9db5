/*
 * Builds the frameless main window from its caption, two button panels and the views a factory
 * supplies, and leaves decisions such as closing to a listener. A resize leads to layout, which
 * collects sizes, has computeMainLayout work out the rectangles and applies them; painting and hit
 * testing then share the grip rectangle kept there. setFace switches between the signed-off and
 * the online set of children. The factory may return null for a view, so the code that touches one
 * checks for it. An application-wide event filter asks the window for its edits and lists in order
 * to route keys.
 */
#include "ui/views/MainWindow.h"

#include "ui/views/ChatView.h"
#include "ui/views/ContactList.h"
#include "ui/views/HoverCard.h"
#include "ui/views/SearchPanel.h"
#include "ui/views/MainViewFactory.h"
#include "ui/views/PreTranslationFilter.h"
#include "ui/views/StatusPanel.h"
#include "ui/views/TopPanel.h"
#include "ui/views/TrayIconResource.h"
#include "ui/views/WindowHitEdges.h"

#include "app/ContactListView.h"
#include "app/LoginPanelView.h"
#include "app/MainLayout.h"
#include "data/ImageTable.h"
#include "platform/Image.h"
#include "platform/SystemColors.h"
#include "platform/TrayIcon.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/views/MainButtonRows.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/MenuItem.h"
#include "ui/toolkit/PopupMenu.h"
#include "ui/toolkit/ResizeByHand.h"
#include "ui/toolkit/WindowStack.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWindow>

namespace quorvalen {

namespace {

constexpr unsigned kTopImage = 5017;
constexpr unsigned kButtonImage = 5046;
constexpr unsigned kSearchImage = 5133;
constexpr unsigned kGripImage = 5037;
// QColor ignores the alpha of a QRgb, so this is an opaque grey of 150 in each channel although
// its top byte is 0.
constexpr QRgb kFrameColour = 0x969696;

// A missing image counts as height 0, so the layout can be computed without it.
int imageHeight(unsigned id) {
    const Image* image = getImage(id);
    return image != nullptr ? image->height() : 0;
}

void place(QWidget* widget, const Rect& rect) {
    if (widget != nullptr) {
        widget->setGeometry(rect.toQRect());
    }
}

void setShown(QWidget* widget, bool shown) {
    if (widget != nullptr) {
        widget->setVisible(shown);
    }
}

Rect workAreaOf(const QScreen* screen) {
    // The available geometry leaves out taskbars and docks. Without a screen the result is a
    // default Rect.
    return screen != nullptr ? Rect::fromQRect(screen->availableGeometry()) : Rect{};
}

}  // namespace

MainWindow::MainWindow(MainWindowListener& listener, MainViewFactory& factory)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), listener_(listener) {
    setObjectName(QStringLiteral("QuorvalenMainWindow"));
    setWindowTitle(QStringLiteral("Quorvalen"));
    setWindowIcon(iconResource(5052));
    setMinimumSize(230, 420);
    // Without tracking, Qt sends move events only while a button is held, and the cursor would not
    // change over the edges.
    setMouseTracking(true);
    // The window paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    caption_ = new Caption(this, &listener_);
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setTitle(String(u"Quorvalen"));
    loginPanel_ = factory.createLoginPanel(this);
    topPanel_ = factory.createTopPanel(this);
    upperButtons_ = new ButtonsPanel(this, nullptr);
    upperButtons_->setObjectName(QStringLiteral("upperButtons"));
    upperButtons_->margins.bottom = 4;
    lowerButtons_ = new ButtonsPanel(this, nullptr);
    lowerButtons_->setObjectName(QStringLiteral("lowerButtons"));
    lowerButtons_->margins.top = 4;
    lowerButtons_->margins.bottom = 2;
    // Takes over as the listener of both panels, which were made with none. As a member it is
    // destroyed before QWidget deletes the children, so the panels still exist when it detaches
    // from them.
    buttonRows_ = std::make_unique<MainButtonRows>(upperButtons_, lowerButtons_);
    statusPanel_ = factory.createStatusPanel(this);
    searchPanel_ = factory.createSearchPanel(this);
    contactList_ = factory.createContactList(this);

    caption_->show();
    // Factory views arrive hidden. The top and status panels belong to both faces and are shown
    // once here; setFace handles the others.
    setShown(topPanel_, true);
    setShown(statusPanel_, true);
    setFace(Face::LoggedOff);

    keyRouting_ = std::make_unique<PreTranslationFilter>(static_cast<const PreTranslationTargets&>(*this));
    // Installed on the application, the filter sees events before the widgets they are meant for.
    // It comes last because it asks this window for children that must already be set.
    QCoreApplication::instance()->installEventFilter(keyRouting_.get());
}

MainWindow::~MainWindow() {
    // The filter holds a reference to this window, so it is taken off before anything is torn
    // down.
    QCoreApplication::instance()->removeEventFilter(keyRouting_.get());
    if (trayIcon() != nullptr) {
        quorvalen::setTrayIcon(this, String(), QIcon());
    }
}

// The window has no system frame, so geometry() is its whole outer rectangle.
Rect MainWindow::windowRect() const { return Rect::fromQRect(geometry()); }

void MainWindow::setWindowRect(const Rect& rect) { setGeometry(rect.toQRect()); }

Rect MainWindow::workAreaAt(int x, int y) const {
    // There is no screen at a point outside all of them, for example a saved position on a monitor
    // since unplugged; the primary screen stands in.
    const QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    return workAreaOf(screen != nullptr ? screen : QGuiApplication::primaryScreen());
}

Rect MainWindow::primaryWorkArea() const { return workAreaOf(QGuiApplication::primaryScreen()); }

// showNormal brings the window back from the minimised or hidden state, but that alone neither
// puts it above other windows nor gives it the keyboard.
void MainWindow::showWindow() {
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::hideWindow() { hide(); }

void MainWindow::minimizeWindow() { showMinimized(); }

// Qt counts a minimised window as visible, hence the second test.
bool MainWindow::isWindowShown() const { return isVisible() && !isMinimized(); }

// The login panel and the online views exclude each other. Only visibility changes here, not
// positions; the background is repainted because paintEvent leaves out the areas that child
// windows cover.
void MainWindow::setFace(Face face) {
    face_ = face;
    const bool online = face == Face::Online;
    setShown(loginPanel_, !online);
    setShown(searchPanel_, online);
    setShown(upperButtons_, online);
    setShown(lowerButtons_, online);
    setShown(contactList_, online);
    update();
}

ButtonRowsView* MainWindow::buttonRows() const { return buttonRows_.get(); }

bool MainWindow::setTrayIcon(int iconId, const String& tooltip) {
    quorvalen::setTrayIcon(this, tooltip, iconResource(iconId));
    // The answer comes from the platform's state after the request, not from the request itself.
    return isTrayIconPresent();
}

void MainWindow::removeTrayIcon() { quorvalen::setTrayIcon(this, String(), QIcon()); }

bool MainWindow::isTrayIconShown() const { return isTrayIconPresent(); }

// Brings up the window, runs the menu at the pointer and returns the chosen command, or 0 when the
// menu was dismissed.
int MainWindow::showTrayMenu(const Vector<TrayMenuItem>& items) {
    showWindow();
    Vector<MenuItem> entries;
    for (const TrayMenuItem& item : items) {
        // Command 0 marks a separator. It still takes an entry, so the menu's indexes stay equal
        // to those of items: choosing the third entry gives 2 and returns items[2].command.
        entries.push_back(item.command == 0 ? MenuItem::makeSeparator() : MenuItem(item.command, nullptr, item.text));
    }
    const QPoint at = QCursor::pos();
    const int chosen = showPopupMenu(entries, at.x(), at.y(), true, false, MenuAlignLeft | MenuAlignTop);
    return chosen >= 0 && chosen < static_cast<int>(items.size()) ? items[chosen].command : 0;
}

void MainWindow::showWindowStacks() {
    for (WindowStack* stack : WindowStack::all()) {
        stack->restore();
        stack->bringToTop();
    }
}

// exit only asks the event loop to end, so this call returns to its caller with the window hidden
// but alive.
void MainWindow::destroyWindow() {
    removeTrayIcon();
    hide();
    // The controller deletes the window once the message loop has returned.
    QCoreApplication::exit(0);
}

// Positions all children for the current size. It reads live values (caption mode, margins, login
// panel size), so a change in one of them needs another call to take effect.
void MainWindow::layout() {
    MainLayoutInput in;
    in.width = width();
    in.height = height();
    in.twoLineCaption = caption_->lineMode == Caption::TwoLines;
    in.topImageHeight = imageHeight(kTopImage);
    in.buttonImageHeight = imageHeight(kButtonImage);
    in.searchImageHeight = imageHeight(kSearchImage);
    if (const Image* grip = getImage(kGripImage)) {
        in.gripImage = Rect{0, 0, grip->width(), grip->height()};
    }
    in.upperMargins = upperButtons_->margins;
    in.lowerMargins = lowerButtons_->margins;
    // The login panel decides its own size; the layout takes that as input.
    if (loginPanel_ != nullptr) {
        in.loginPanelWidth = loginPanel_->width();
        in.loginPanelHeight = loginPanel_->height();
    }
    const MainLayout layout = computeMainLayout(in);
    if (layout.grip) {
        gripRect_ = *layout.grip;
    }
    place(caption_, layout.caption);
    // Runs once the caption has its new geometry and before its region is asked for below.
    caption_->layout();
    place(topPanel_, layout.topPanel);
    place(statusPanel_, layout.statusPanel);
    place(searchPanel_, layout.searchPanel);
    place(upperButtons_, layout.upperButtons);
    place(contactList_, layout.contactList);
    place(lowerButtons_, layout.lowerButtons);
    place(loginPanel_, layout.loginPanel);
    // When the caption supplies a shape, the window is cut to that shape plus the body rectangle;
    // pixels outside the mask are neither shown nor clickable.
    if (const std::optional<QRegion> top = caption_->createWindowRegion()) {
        setMask(*top + QRegion(layout.body.toQRect()));
    }
    update();
}

// The point is in window coordinates, and the grip is where the last layout put it.
MainWindowHit MainWindow::hitTest(int x, int y) const { return hitTestMainWindow(x, y, width(), height(), gripRect_); }

bool MainWindow::event(QEvent* event) {
    // The tray icon reports through a custom event sent to this window. Trigger passes true and
    // Context false; other reasons, such as a double click, are swallowed without a report.
    if (event->type() == TrayIconEvent::eventType()) {
        const auto reason = static_cast<TrayIconEvent*>(event)->reason();
        if (reason == QSystemTrayIcon::Trigger) {
            listener_.onTrayIconClicked(true);
        } else if (reason == QSystemTrayIcon::Context) {
            listener_.onTrayIconClicked(false);
        }
        return true;
    }
    return QWidget::event(event);
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const QColor window(sysColorRgb(SystemColor::Window));

    // The frame has a left, a bottom and a right line but none along the top.
    painter.setPen(QColor(kFrameColour));
    painter.drawLine(0, 0, 0, h - 1);
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, h - 1, w - 1, 0);

    // The fill starts inside the one-pixel frame: a window of 230 x 420 gives 228 x 418 from (1,
    // 1). Child windows and the grip are cut out, since they are painted separately and filling
    // them first could flicker.
    QRegion background(1, 1, w - 2, h - 2);
    excludeChildWindows(this, background);
    background -= QRegion(gripRect_.toQRect());
    painter.setClipRegion(background);
    painter.fillRect(rect(), window);
    // The grip was cut out of the clip region, so with clipping still on nothing below would
    // appear.
    painter.setClipping(false);

    if (!gripRect_.isEmpty()) {
        painter.fillRect(gripRect_.toQRect(), window);
        if (const Image* grip = getImage(kGripImage)) {
            painter.drawImage(QPoint(gripRect_.left, gripRect_.top), grip->bitmap());
        }
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The listener hears of a resize through the same call as a move, and before the children are
    // placed, so it must not count on their new positions.
    listener_.onMainWindowMoved();
    layout();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    listener_.onMainWindowMoved();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        // The caption draws itself as active or inactive, and Qt reports the change to the window
        // through this event.
        caption_->setActive(isActiveWindow());
    }
    QWidget::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing is the controller's decision: it hides or minimises the window, which stays alive.
    event->ignore();
    listener_.onMainWindowCloseRequested();
}

// A left press on an edge or the grip starts a resize, handed to the window system where possible.
// Other left presses are taken without effect.
void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const Qt::Edges edges = hitEdges(hitTest(point.x(), point.y()));
    if (edges == Qt::Edges()) {
        return;
    }
    QWindow* handle = windowHandle();
    // On success resizing_ stays empty, so mouseMoveEvent does not resize the window a second
    // time.
    if (handle != nullptr && handle->startSystemResize(edges)) {
        return;
    }
    // No window manager took the resize: follow the pointer by hand while the button is held.
    resizing_ = edges;
    resizePress_ = event->globalPosition().toPoint();
    resizeStart_ = geometry();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (resizing_ != Qt::Edges()) {
        // Each step works from the geometry and pointer position at the press, not from the last
        // step, so rounding and size limits do not add up: a press at x 500 and a pointer at 530
        // always give an offset of 30.
        setGeometry(resizedByHand(*this, resizeStart_, resizing_, event->globalPosition().toPoint() - resizePress_));
        return;
    }
    const QPoint point = event->position().toPoint();
    setCursor(hitCursor(hitTest(point.x(), point.y())));
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button does not end a resize by hand.
    if (event->button() == Qt::LeftButton) {
        resizing_ = {};
    }
    QWidget::mouseReleaseEvent(event);
}

// The key routing asks through const methods but needs widgets it can act on, hence the cast.
QWidget* MainWindow::mainWindow() const { return const_cast<MainWindow*>(this); }
QWidget* MainWindow::contactList() const { return contactList_; }
bool MainWindow::contactListHasSelection() const {
    const ContactListView* list = contactListView();
    // -1 is the list's value for no selection.
    return list != nullptr && list->selection() != -1;
}
QWidget* MainWindow::searchEdit() const {
    // The cast gives null both for a missing view and for one of another class, so these lookups
    // need no separate null check.
    const auto* panel = dynamic_cast<const SearchPanel*>(searchPanel_);
    return panel != nullptr ? panel->searchEdit() : nullptr;
}
// isVisible also requires the window itself to be shown, so this is false while the window is
// hidden.
bool MainWindow::searchBoxShown() const { return searchPanel_ != nullptr && searchPanel_->isVisible(); }
QWidget* MainWindow::renameEdit() const {
    const auto* list = dynamic_cast<const ContactList*>(contactList_);
    return list != nullptr ? list->renameEdit() : nullptr;
}
QWidget* MainWindow::statusEdit() const {
    const auto* panel = dynamic_cast<const StatusPanel*>(statusPanel_);
    return panel != nullptr ? panel->statusEdit() : nullptr;
}
QWidget* MainWindow::hoverCard() const {
    const auto* list = dynamic_cast<const ContactList*>(contactList_);
    return list != nullptr ? list->hoverCard() : nullptr;
}
QWidget* MainWindow::chatInputFor(QWidget* widget) const {
    return ChatView::inputAfterClickIn(widget);
}

// The factory returns plain widgets, so the controller's interface is found by a cross-cast; the
// caller gets null if the view does not implement it.
LoginPanelView* MainWindow::loginPanel() const { return dynamic_cast<LoginPanelView*>(loginPanel_); }

StatusPanelView* MainWindow::statusPanel() const { return dynamic_cast<StatusPanelView*>(statusPanel_); }

void MainWindow::setTopPanelListener(TopPanelListener* listener) {
    // Without a TopPanel the listener is dropped, not kept for later.
    if (auto* panel = dynamic_cast<TopPanel*>(topPanel_)) {
        panel->setListener(listener);
    }
}

ContactListView* MainWindow::contactListView() const { return dynamic_cast<ContactListView*>(contactList_); }

SearchPanelView* MainWindow::searchPanelView() const { return dynamic_cast<SearchPanelView*>(searchPanel_); }

}  // namespace quorvalen
