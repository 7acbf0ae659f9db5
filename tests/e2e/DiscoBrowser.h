#pragma once

#include "e2e/E2eSession.h"
#include "support/PointerInput.h"

#include "ui/dialogs/DiscoDrawableItem.h"
#include "ui/dialogs/DiscoItemsView.h"
#include "ui/toolkit/ScrollView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QStringList>
#include <QTest>

#include <sstream>
#include <string>

/// The program's service-discovery browser as a user drives it: its rows, its pages, and a click on a row.
namespace e2e::disco {

inline quorvalen::DiscoItemsView* browser() {
    return dynamic_cast<quorvalen::DiscoItemsView*>(E2eSession::findWidget("discoItemsView"));
}

/// The texts of the browser's rows: each item's name, or its address when it has none.
inline QStringList rowTexts() {
    QStringList texts;
    quorvalen::DiscoItemsView* view = browser();
    for (int i = 0; view != nullptr && i < view->rowList()->count(); ++i) {
        const quorvalen::DiscoItem& item =
            static_cast<quorvalen::DiscoDrawableItem*>(view->rowList()->itemAt(i))->item();
        texts << QString::fromStdU16String((item.name.isEmpty() ? item.jid : item.name).units());
    }
    return texts;
}

/// True once the browser shows the page of that title and takes input.
inline bool pageShown(const QString& title) {
    quorvalen::DiscoItemsView* view = browser();
    return view != nullptr && view->isVisible() && view->windowTitle() == title &&
           view->rowList()->isEnabled();
}

/// Where the pointer is and what is under it, and every window shown with its place: what a row the pointer
/// did not select leaves to explain it.
inline std::string pointerAndWindows(QWidget* viewport) {
    std::ostringstream text;
    const QPoint pointer = QCursor::pos();
    const QRect rows(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    QWidget* under = QApplication::widgetAt(pointer);
    text << "the pointer at " << pointer.x() << "," << pointer.y() << "; the rows at " << rows.x() << ","
         << rows.y() << " " << rows.width() << "x" << rows.height() << "; under the pointer: "
         << (under != nullptr ? under->window()->objectName().toStdString() + " (" +
                                    under->window()->windowTitle().toStdString() + ")"
                              : std::string("nothing of this program"))
         << "; windows shown:";
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            const QRect frame = window->frameGeometry();
            text << " " << window->objectName().toStdString() << " (" << window->windowTitle().toStdString()
                 << ") " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        }
    }
    return text.str();
}

/// Clicks the row with that text.
inline void clickRow(const QString& text) {
    const int index = static_cast<int>(rowTexts().indexOf(text));
    ASSERT_GE(index, 0) << text.toStdString() << " among " << rowTexts().join(u',').toStdString();
    QWidget* viewport = browser()->rowList()->viewport();
    const QPoint spot = viewport->mapToGlobal(QPoint(
        40, index * quorvalen::DiscoDrawableItem::kHeight + quorvalen::DiscoDrawableItem::kHeight / 2));
    // Hovering selects the row, and the click counts on the selected row only. The pointer rests where the
    // last click left it, often this very spot on an earlier page or a browser window gone with its test.
    // Qt drops a move to the place where it last saw the pointer (it sees none over the bare screen), and of
    // two moves queued together it keeps only the last: so the pointer makes one move, always away from where
    // it rests (a pixel beside the spot when it is there already), and the click waits for the selection.
    const QPoint target = QCursor::pos() == spot ? spot + QPoint(1, 1) : spot;
    ASSERT_TRUE(testsupport::movePointer(target));
    ASSERT_TRUE(E2eSession::runUntil([&] { return browser()->rowList()->selection() == index; }))
        << "row " << index << " (" << text.toStdString() << ") was not selected, the selection is "
        << browser()->rowList()->selection() << "; " << pointerAndWindows(viewport);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->mapFromGlobal(target));
}

}  // namespace e2e::disco
