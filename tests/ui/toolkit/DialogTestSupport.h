#pragma once

#include "data/LanguageTable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace dialogtest {

/// Runs the step once the modal loop that the test starts next is running (the loop delivers what was
/// posted before it).
inline void whenRunning(std::function<void()> step) {
    QTimer::singleShot(0, std::move(step));
}

/// The shown top-level window with that object name; null when there is none.
template <class Widget = QWidget>
Widget* shownWindow(const QString& objectName) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == objectName && window->isVisible()) {
            return dynamic_cast<Widget*>(window);
        }
    }
    return nullptr;
}

/// The control of a dialog by its resource id.
template <class Widget = QWidget>
Widget* control(QWidget* dialog, int id) {
    return dialog != nullptr ? dialog->findChild<Widget*>(QString::number(id)) : nullptr;
}

/// Drops what a test left posted, so nothing reaches the next test.
inline void dropPostedEvents() {
    QCoreApplication::removePostedEvents(nullptr);
}

/// A shown stand-in main window to run dialogs over, with the English texts selected; drops what a test left
/// posted.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        quorvalen::selectLanguage(quorvalen::String(u"en"));
        main.setObjectName(QStringLiteral("mainWindow"));
        main.setWindowTitle(QStringLiteral("Quorvalen"));
        main.setGeometry(150, 100, 400, 300);
        main.show();
    }
    void TearDown() override { dropPostedEvents(); }

    QWidget main;
};

}  // namespace dialogtest
