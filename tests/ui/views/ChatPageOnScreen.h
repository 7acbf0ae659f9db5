#pragma once
// What the window tests of the chat page share: Ann's chat open in a real chat window, what a reader does to
// it (the wheel, a zoom, a new width by the corner grip or the window manager), when the page has handled a
// click, and the pixels the X server holds for a widget against what the widget paints.

#include "support/MouseEventsSeen.h"
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/ServerPixels.h"

#include "app/ChatLines.h"
#include "app/DataFolderPreparation.h"
#include "app/ElementAvatar.h"
#include "app/NullChatListener.h"
#include "app/RosterElement.h"
#include "data/LanguageTable.h"
#include "data/SkinTemplates.h"
#include "data/SmileySetFolder.h"
#include "data/SmileyTable.h"
#include "platform/QtText.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/QtTimerSource.h"
#include "ui/toolkit/WindowStack.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QTextCursor>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace quorvalen::pagetest {

/// A chat window's listener that notes the links clicked on its page and takes no notice of the rest.
class LinkNotingListener : public NullChatListener {
public:
    void onChatLinkClicked(ChatWindowView*, const String& url) override { links.push_back(url); }
    std::vector<String> links;
};

/// Ann's chat in a real chat window on the classic skin, in English, with the avatars its lines show in the
/// data folder the smiley set made.
class ChatOnScreen {
protected:
    /// Shows the window at rect, not activated and away from the pointer, and waits until its page is
    /// exposed and high enough to read.
    void openChat(const Rect& rect) {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // The pointer stays where an earlier test of the program left it, often on a window that is gone. A
        // page opening under it would draw the scroll bar part beneath it hovered, which a page painted off
        // screen never is; the screen's far corner is clear of every window these tests open.
        const QPoint away = QGuiApplication::primaryScreen()->geometry().bottomRight();
        ASSERT_FALSE(rect.toQRect().contains(away));
        ASSERT_TRUE(testsupport::movePointer(away));
        QGuiApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(QDir().mkpath(toQString(imagesFolder())));
        ASSERT_EQ(writeDefaultImages(), 0);
        selectSkin(u"classic");
        texts.selectLanguage(u"en");
        ann->name = u"Ann";
        ann->jid = u"ann@example.org";
        ann->show = 1;

        ChatViewServices services;
        services.timers = &timers;
        view = std::make_unique<ChatView>(ann, &listener, std::move(services));
        view->setWindowRect(rect);
        view->startStack();
        view->stackChanged();
        view->showNoActivate();
        ASSERT_TRUE(testsupport::waitFor([&] {
            QWidget* window = view->window();
            return window->isVisible() && window->windowHandle()->isExposed() && page()->clientHeight() > 150;
        }));
        ASSERT_FALSE(view->window()->frameGeometry().contains(QCursor::pos()));
    }

    /// Closes the window and every stack it made.
    void closeChat() {
        view.reset();
        for (WindowStack* stack : WindowStack::all()) {
            WindowStack::destroy(stack);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ChatPage* page() const { return view->page(); }
    QWidget* window() const { return view->window(); }

    /// Drags the window's lower right corner (its grip) sideways by dx pixels.
    bool dragGrip(int dx) {
        const QPoint corner = view->mapToGlobal(QPoint(view->width() - 3, view->height() - 3));
        const int before = window()->width();
        if (!testsupport::movePointer(corner) || !testsupport::pressButton() ||
            !testsupport::waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; })) {
            return false;
        }
        bool moved = true;
        for (int i = 1; i <= 4 && moved; ++i) {
            moved = testsupport::movePointer(corner + QPoint(dx * i / 4, 0));
        }
        return testsupport::releaseButton() && moved &&
               testsupport::waitFor([&] { return window()->width() == before + dx; });
    }

    /// Has the window manager give the window a new size, as a user's resize through it does.
    bool resizeByWindowManager(QSize size) {
        return testsupport::askWindowSize(*window(), size) &&
               testsupport::waitFor([&] { return window()->size() == size; });
    }

    bool maximise() {
        window()->showMaximized();
        const QSize work = window()->screen()->availableGeometry().size();
        return testsupport::waitFor([&] { return window()->isMaximized() && window()->size() == work; });
    }

    /// Back from maximised to the width the window had before.
    bool restore(int width) {
        window()->showNormal();
        return testsupport::waitFor([&] { return !window()->isMaximized() && window()->width() == width; });
    }

    /// The program's line writer, with this chat's smileys and texts.
    ChatLines chatLines() {
        ChatLineServices chatServices = ChatLineServices::program();
        chatServices.smileys = &smileys;
        chatServices.texts = &texts;
        return ChatLines(chatServices);
    }

    SmileySetFolder folder{{":-)"}};
    SmileyTable smileys;
    LanguageTable texts;
    CommonTimerRegistry timers{std::make_unique<QtTimerSource>()};
    LinkNotingListener listener;
    RosterElementContainer ann{new RosterElement(1)};
    ElementAvatar annAvatar{*ann};
    std::unique_ptr<ChatView> view;
};

/// The screen point a reader presses to put an end of the selection at a document position: just right of the
/// caret there, in the middle of its row.
inline QPoint pointAt(const ChatPage& page, int position) {
    QTextCursor cursor(page.document());
    cursor.setPosition(position);
    const QRect caret = page.cursorRect(cursor);
    return page.viewport()->mapToGlobal(QPoint(caret.left() + 1, caret.center().y()));
}

/// Drags with the left button held from one screen point to another, through a few points between (steps of
/// them, the last one the end).
inline bool drag(QPoint from, QPoint to, int steps = 6) {
    if (!testsupport::movePointer(from) || !testsupport::pressButton() ||
        !testsupport::waitFor([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; })) {
        return false;
    }
    bool moved = true;
    for (int i = 1; i <= steps && moved; ++i) {
        moved = testsupport::movePointer(from + (to - from) * i / steps);
    }
    return testsupport::releaseButton() && moved &&
           testsupport::waitFor([] { return QGuiApplication::mouseButtons() == Qt::NoButton; });
}

/// Counts the presses of a key with Ctrl that reach a widget: once counted, the widget has handled them, and
/// every key typed before.
class CtrlKeysSeen : public QObject {
public:
    explicit CtrlKeysSeen(int key) : key_(key) {}
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* press = static_cast<QKeyEvent*>(event);
            count += press->key() == key_ && (press->modifiers() & Qt::ControlModifier) != 0 ? 1 : 0;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int key_;
};

/// Turns the wheel over the page by notches (negative up), one xdotool click each (4 up, 5 down), letting
/// each scroll before the next; a notch past either end of the page scrolls nothing.
inline bool turnWheel(ChatPage& page, int notches) {
    const QPoint at = page.viewport()->mapToGlobal(page.viewport()->rect().center());
    if (!testsupport::movePointer(at)) {
        return false;
    }
    for (int i = 0; i < std::abs(notches); ++i) {
        const int before = page.scrollTop();
        const int end = notches < 0 ? 0 : page.scrollHeight() - page.clientHeight();
        if (before == end) {
            return true;
        }
        if (!testsupport::xdotool({"click", notches < 0 ? "4" : "5"}) ||
            !testsupport::waitFor([&] { return page.scrollTop() != before; }, std::chrono::seconds(5))) {
            return false;
        }
    }
    return true;
}

/// Zooms the page in by notches of the wheel with Ctrl held, as a reader would.
inline bool zoomIn(ChatPage& page, int notches) {
    if (!testsupport::movePointer(page.viewport()->mapToGlobal(page.viewport()->rect().center())) ||
        !testsupport::xdotool({"keydown", "ctrl"})) {
        return false;
    }
    bool zoomed = true;
    for (int i = 0; i < notches && zoomed; ++i) {
        const qreal before = page.document()->defaultFont().pointSizeF();
        zoomed = testsupport::xdotool({"click", "4"}) &&
                 testsupport::waitFor([&] { return page.document()->defaultFont().pointSizeF() > before; });
    }
    return testsupport::xdotool({"keyup", "ctrl"}) && zoomed;
}

/// The pixels the X server holds for the widget: what was painted there last, stale parts included. Taken
/// from the screen without asking the widget to paint first.
inline QImage onScreen(QWidget* widget) {
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    QScreen* screen = widget->screen();
    return screen
        ->grabWindow(0, origin.x() - screen->geometry().x(), origin.y() - screen->geometry().y(),
                     widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

/// What the widget paints from its present layout.
inline QImage rendered(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace quorvalen::pagetest
