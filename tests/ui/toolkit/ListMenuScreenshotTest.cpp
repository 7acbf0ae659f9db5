// Pictures of the owner-drawn list and of popup menus on a private X server, saved under
// <build>/screenshots for review: a scrolled list with a selected row and a hovered button, owner-drawn
// menus in the light and a dark palette, and a plain menu.
#include "support/EventLoopSupport.h"
#include "support/Screenshots.h"

#include "data/ImageTable.h"
#include "ui/toolkit/DarkPalette.h"
#include "ui/toolkit/PopupMenu.h"
#include "ui/toolkit/RecordingItem.h"
#include "ui/toolkit/ScrollView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace quorvalen;

namespace {

/// Waits until the window is exposed and painted, then saves it and checks that the screen shows what the
/// widget paints.
void saveShown(QWidget& window, const QString& name) {
    ASSERT_TRUE(testsupport::processEventsUntil([&] {
        return window.windowHandle() != nullptr && window.windowHandle()->isExposed();
    })) << "never exposed";
    QCoreApplication::processEvents();
    const QImage onScreen = testsupport::saveScreenshot(&window, name);
    ASSERT_FALSE(onScreen.isNull());
    const QImage painted = window.grab().toImage();
    EXPECT_EQ(onScreen.convertToFormat(QImage::Format_RGB32), painted.convertToFormat(QImage::Format_RGB32));
}

TEST(ListMenuScreenshotTest, ScrolledListWithASelectedRowAndAHoveredButton) {
    RowLog log;
    RecordingListener listener;
    ScrollView view(nullptr, &listener);
    view.setObjectName(QStringLiteral("screenshotList"));
    view.resize(300, 360);
    view.move(20, 20);
    view.show();
    for (int i = 0; i < 30; ++i) {
        view.addItem(new RecordingItem(i, 40 + (i * 7) % 17, &log), false);
    }
    view.relayout();
    view.verticalScrollBar()->setValue(300);
    // The pointer on row 9's "Chat" button selects the row and lights the button.
    const int row = view.indexAtY(300 + 150);
    const QPoint onChat = RecordingItem::buttonRect(1).center() + QPoint(0, view.heightOfFirst(row) - 300);
    QMouseEvent move(QEvent::MouseMove, onChat, view.viewport()->mapToGlobal(onChat), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    ASSERT_EQ(view.selection(), row);
    ASSERT_EQ(static_cast<RecordingItem*>(view.itemAt(row))->hovered(), 1);
    saveShown(view, QStringLiteral("toolkit-scroll-view"));
}

/// Opens the menu, lights entry `active`, saves it and closes it.
void saveMenu(const Vector<MenuItem>& items, bool ownerDraw, bool checkColumn, int active,
              const QString& name) {
    bool saved = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == active) {
                menu->setActiveAction(action);
            }
        }
        saveShown(*menu, name);
        saved = true;
        menu->close();
    });
    EXPECT_EQ(showPopupMenu(items, 40, 40, ownerDraw, checkColumn, 0), -1);
    EXPECT_TRUE(saved);
}

/// A status menu: a title, three states with their icons (the current one checked, one unavailable), a
/// separator and a last command.
Vector<MenuItem> statusMenu() {
    Vector<MenuItem> items;
    MenuItem title(0, nullptr, "Set your status");
    title.title = true;
    items.push_back(title);
    MenuItem available(55120, getImage(5005), "Available");
    available.checked = true;
    items.push_back(available);
    items.push_back(MenuItem(55120, getImage(5002), "Busy"));
    MenuItem away(55120, getImage(5004), "Away (not while calling)");
    away.disabled = true;
    items.push_back(away);
    items.push_back(MenuItem::makeSeparator());
    items.push_back(MenuItem(55122, getImage(5003), "Sign out"));
    return items;
}

TEST(ListMenuScreenshotTest, OwnerDrawnMenuLightAndDark) {
    saveMenu(statusMenu(), true, true, 2, QStringLiteral("toolkit-menu-owner-drawn"));
    saveMenu(statusMenu(), true, false, 5, QStringLiteral("toolkit-menu-owner-drawn-no-check-column"));

    const QPalette light = QApplication::palette();
    QApplication::setPalette(darkPalette());
    saveMenu(statusMenu(), true, true, 2, QStringLiteral("toolkit-menu-owner-drawn-dark"));
    QApplication::setPalette(light);
}

TEST(ListMenuScreenshotTest, OwnerDrawnMenuOfChecksAlone) {
    // The View menu's kind: no icon anywhere, yet rows as tall as the status menu's.
    Vector<MenuItem> items;
    MenuItem onePage(55109, nullptr, "Show one page");
    items.push_back(onePage);
    MenuItem byName(55105, nullptr, "Sort by name");
    byName.checked = true;
    items.push_back(byName);
    MenuItem pictures(55107, nullptr, "Show pictures");
    pictures.checked = true;
    items.push_back(pictures);
    items.push_back(MenuItem(55106, nullptr, "Show offline"));
    saveMenu(items, true, true, 2, QStringLiteral("toolkit-menu-owner-drawn-checks"));
}

TEST(ListMenuScreenshotTest, PlainMenuWithACheckedEntry) {
    Vector<MenuItem> items;
    items.push_back(MenuItem(55101, nullptr, "Show offline contacts"));
    MenuItem sorted(55102, nullptr, "Sort by status");
    sorted.checked = true;
    items.push_back(sorted);
    items.push_back(MenuItem::makeSeparator());
    items.push_back(MenuItem(55103, nullptr, "Exit"));
    saveMenu(items, false, false, 0, QStringLiteral("toolkit-menu-plain"));
}

}  // namespace
