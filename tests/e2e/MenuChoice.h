#pragma once

#include "e2e/E2eSession.h"
#include "support/Screenshots.h"

#include "app/ButtonRows.h"
#include "app/MainForm.h"
#include "app/MainWindowView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>

namespace e2e {

/// Opens a popup menu with `open` (which returns once the menu has closed) and clicks its enabled entry of
/// that text from inside the menu's own loop; when `picture` is given the open menu is saved as
/// `<picture>.png` first. A menu without the entry is closed, and one left open is closed after 10 s. True
/// when the entry was clicked; an empty entry only looks (the menu is pictured and closed) and gives true.
inline bool chooseFromMenu(const std::function<void()>& open, const QString& entry,
                           const QString& picture = QString()) {
    using namespace std::chrono_literals;
    bool clicked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible()) {
            return;
        }
        poll.stop();
        if (!picture.isEmpty()) {
            E2eSession::runUntil([&] { return menu->windowHandle() && menu->windowHandle()->isExposed(); });
            E2eSession::runUntil([] { return false; }, 300ms);
            testsupport::saveScreenshot(menu, picture);
        }
        if (entry.isEmpty()) {
            clicked = true;  // only looked at
            menu->close();
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->text().remove(QLatin1Char('&')) == entry && action->isEnabled()) {
                clicked = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        menu->close();
    });
    poll.start(20);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    });
    safety.start(10000);
    open();
    return clicked;
}

/// Picks the entry of the main menu as a click on the menu button does; true when it was there and enabled.
inline bool chooseFromMainMenu(quorvalen::MainForm& form, const QString& entry) {
    // The menu button's place at the window's top right: the menu opens below it.
    const quorvalen::Rect window = form.view()->windowRect();
    return chooseFromMenu(
        [&] {
            form.onMainButton(quorvalen::kCommandMainMenu, quorvalen::Rect{window.right - 60, window.top + 30,
                                                                           window.right - 20, window.top + 50});
        },
        entry);
}

}  // namespace e2e
