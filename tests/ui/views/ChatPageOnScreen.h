#pragma once
// What the window tests of the chat page compare: the pixels the X server holds for a widget against what
// the widget paints, and a listener for chat windows whose calls do not matter to them.

#include "ui/views/ChatView.h"

#include <QImage>
#include <QScreen>
#include <QWidget>

namespace quorvalen::pagetest {

class QuietChatListener : public ChatViewListener {
public:
    void onChatSend(ChatWindowView*, const String&) override {}
    void onChatClose(ChatWindowView*) override {}
    void onChatActivated(ChatWindowView*) override {}
    void onContactCommand(RosterElement*, int) override {}
    void onChatTypingStart(ChatWindowView*) override {}
    void onChatTypingStop(ChatWindowView*) override {}
    void onChatLinkClicked(ChatWindowView*, const String&) override {}
};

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
