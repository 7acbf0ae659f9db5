/*
 * Shows the pages of a service browser and reports what the user does to a listener, deciding
 * nothing about the browsing itself. showPage replaces the menu state, title and rows in one go,
 * and setWaiting lays two panels over the disabled list. Clicks in the list, the panels and the
 * menu bar come back through private overrides and lambdas, which pass on a row index or a bare
 * event. Child widgets are placed by hand in resizeEvent, so a new child needs its geometry there.
 */
#include "ui/dialogs/DiscoItemsView.h"

#include "ui/dialogs/DataFormDialog.h"
#include "ui/dialogs/DiscoDrawableItem.h"

#include "ui/toolkit/Button.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/InputBox.h"
#include "ui/toolkit/MenuItem.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/PopupMenu.h"
#include "ui/toolkit/ScrollView.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

namespace quorvalen {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kPanelWidth = 180;

Button spring() {
    Button button;
    button.kind = Button::Spring;
    return button;
}

/// A notice panel: the item between two springs.
Vector<Button> centred(const Button& item) { return Vector<Button>{spring(), item, spring()}; }

}  // namespace

DiscoItemsView::DiscoItemsView(DiscoBrowserListener& listener, std::function<QRect()> mainWindowRect)
    : QWidget(nullptr, Qt::Window), listener_(listener), mainWindowRect_(std::move(mainWindowRect)) {
    setObjectName(QStringLiteral("discoItemsView"));
    setWindowTitle(QStringLiteral("Service discovery"));
    setMinimumSize(240, 180);
    // Qt must not delete the window on close, since its owner keeps using it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    menuBar_ = new QMenuBar(this);
    // The bar stays inside the window on platforms with a global menu bar, because resizeEvent
    // gives it the top strip.
    menuBar_->setNativeMenuBar(false);
    addAction_ = menuBar_->addAction(QStringLiteral("&Add"));
    addAction_->setObjectName(QStringLiteral("discoAdd"));
    backAction_ = menuBar_->addAction(QStringLiteral("&Back"));
    backAction_->setObjectName(QStringLiteral("discoBack"));
    connect(addAction_, &QAction::triggered, this, [this] { listener_.onDiscoAdd(); });
    connect(backAction_, &QAction::triggered, this, [this] { listener_.onDiscoBack(); });

    scrollView_ = new ScrollView(this, this);
    scrollView_->setObjectName(QStringLiteral("discoRows"));

    // The panels take the colour once, here, while the rows ask for it at each draw.
    const std::uint32_t panelColour = discoLineColour();
    cancelPanel_ = new ButtonsPanel(this, this);
    cancelPanel_->setObjectName(QStringLiteral("discoCancel"));
    cancelPanel_->setBackgroundColor(panelColour);
    Button cancel(kCommandCancel, String(u"Cancel"));
    cancel.font = FontRef::get(9, FontUnderline);
    cancel.noBackground = true;
    cancelPanel_->setButtons(centred(cancel));
    cancelPanel_->hide();

    waitingPanel_ = new ButtonsPanel(this, this);
    waitingPanel_->setObjectName(QStringLiteral("discoWaiting"));
    waitingPanel_->setBackgroundColor(panelColour);
    Button notice(0, String(u"Requesting data..."));
    notice.font = FontRef::get(10, FontBold);
    notice.colors = {0, 0, 0};
    notice.noBackground = true;
    notice.enabled = false;
    waitingPanel_->setButtons(centred(notice));
    waitingPanel_->hide();
    resize(kWidth, kHeight);
}

// This body runs before QWidget's destructor deletes the children, so scrollView_ is still valid.
DiscoItemsView::~DiscoItemsView() { scrollView_->clear(false, true); }

void DiscoItemsView::showPage(const String& title, Menu menu, bool backEnabled, const Vector<DiscoItem>& rows,
                              bool rowsRemovable) {
    addAction_->setVisible(menu == Menu::Root);
    backAction_->setVisible(menu == Menu::Page);
    backAction_->setEnabled(backEnabled);
    setWindowTitle(QString::fromStdU16String(title.units()));
    rowsRemovable_ = rowsRemovable;
    scrollView_->clear(false, true);
    for (const DiscoItem& row : rows) {
        scrollView_->addItem(new DiscoDrawableItem(row), false);
    }
    // Laying out and repainting once after the loop covers all the new rows together.
    scrollView_->relayout();
    scrollView_->invalidate();
    // Only a hidden window is placed, so one the user has moved stays put when the page changes.
    // Qt counts a minimised window as visible: it keeps its place too, and showNormal restores it.
    if (!isVisible()) {
        placeBesideMainWindow();
    }
    showNormal();
}

void DiscoItemsView::placeBesideMainWindow() {
    const QRect main = mainWindowRect_ ? mainWindowRect_() : QRect();
    // Without a main window only the size is reset, and the position is left as it was.
    if (main.isEmpty()) {
        resize(kWidth, kHeight);
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(main.center());
    // screenAt gives null when the centre lies on no screen, and the primary screen stands in.
    const QRect area = (screen != nullptr ? screen : QGuiApplication::primaryScreen())->availableGeometry();
    // Left of the main window when it fits there, else right of it, else against the work area's right edge.
    int x = main.left() - 325;
    if (x < area.left()) {
        // QRect's right() is the last pixel inside, hence the + 1; 325 is the width plus a 5-pixel
        // gap. On a work area from 0 to 1919, a main window at 400 gives x = 75. One from 100 to
        // 899 gives -225 on the left, so x = 905. One from 100 to 1699 would need 2025 pixels, so
        // x = 1920 - 320 = 1600.
        x = area.right() + 1 < main.right() + 1 + 325 ? area.right() + 1 - kWidth : main.right() + 1 + 5;
    }
    setGeometry(x, main.top(), kWidth, kHeight);
}

void DiscoItemsView::setWaiting(bool waiting) {
    if (waiting) {
        setCursor(Qt::BusyCursor);
        waitingPanel_->show();
        cancelPanel_->show();
        // Raising puts the panels above the list, whose area they share.
        waitingPanel_->raise();
        cancelPanel_->raise();
    } else {
        unsetCursor();
        waitingPanel_->hide();
        cancelPanel_->hide();
    }
    scrollView_->setEnabled(!waiting);
}

void DiscoItemsView::hideWindow() { hide(); }

bool DiscoItemsView::isWindowVisible() const { return isVisible(); }

int DiscoItemsView::runForm(DataForm& form) { return runDataFormDialog(form, this); }

// The quorvalen:: prefix is needed here and in infoBox: the member's name hides the free function
// of the same name.
void DiscoItemsView::errorBox(const String& text, const String& title) { quorvalen::errorBox(text, title, this); }

void DiscoItemsView::infoBox(const String& text, const String& title) { quorvalen::infoBox(text, title, this); }

// name is written only when the box ends with 1, so the caller's value survives a cancel. An empty
// entry is not filtered out here.
bool DiscoItemsView::askServerName(String& name) {
    if (inputBox(String(), String(u"Add server"), this) != 1) {
        return false;
    }
    name = inputBoxResult();
    return true;
}

void DiscoItemsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int top = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, width(), top);
    scrollView_->setGeometry(0, top, width(), height() - top);
    // The two panels meet at the middle of the area below the menu bar. At 320 x 240 with a
    // 22-pixel bar, h is 218 and x is 70: the notice spans 91 to 131 and Cancel 131 to 161.
    const int h = height() - top;
    const int x = (width() - kPanelWidth) / 2;
    waitingPanel_->setGeometry(x, top + h / 2 - 40, kPanelWidth, 40);
    cancelPanel_->setGeometry(x, top + h / 2, kPanelWidth, 30);
}

// An ignored close event leaves the window visible, so hiding it is up to the listener.
void DiscoItemsView::closeEvent(QCloseEvent* event) {
    // Closing only hides the browser; the controller keeps it for the next use.
    event->ignore();
    listener_.onDiscoClosed();
}

void DiscoItemsView::onItemCommand(ScrollView*, int index, int) { listener_.onDiscoRowClicked(index); }

void DiscoItemsView::onItemRightClick(ScrollView* view, int index) {
    // The flag comes from the latest showPage, so it covers the page's rows as a whole.
    if (!rowsRemovable_) {
        return;
    }
    const QPoint at = QCursor::pos();
    // The popup call returns only once the menu is gone, so this pair marks exactly the time it is
    // open.
    view->setMenuOpen(true);
    const int chosen = showPopupMenu(Vector<MenuItem>{MenuItem(kRemoveEntry, nullptr, String(u"Remove..."))}, at.x(),
                                     at.y(), false, false, MenuAlignLeft | MenuAlignTop);
    view->setMenuOpen(false);
    if (chosen == 0) {
        listener_.onDiscoRemoveRow(index);
    }
}

void DiscoItemsView::onButtonClicked(ButtonsPanel*, Button* button) {
    if (button != nullptr && button->commandId == kCommandCancel) {
        listener_.onDiscoCancel();
    }
}

}  // namespace quorvalen
