#pragma once
// What the chat-page benches write and wait for: messages of two senders as the skin's lines, each with its
// sender's avatar, the same messages as plain paragraphs for the anchor's QTextBrowser, and the viewport's
// paint after a change.

#include "AvatarFile.h"

#include "data/HtmlTemplate.h"
#include "data/SkinTemplates.h"
#include "platform/QtText.h"
#include "ui/views/ChatPage.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QObject>
#include <QString>

#include <cstdlib>
#include <functional>
#include <string>

namespace bench {

/// The text of the i-th message: links, bold and italic words, short and wrapping lines in turn.
inline quorvalen::String chatMessage(int i) {
    static const char* const texts[] = {
        "Hello! Have you seen <a href='http://example.org/'>the new page</a>?",
        "It has the <b>pictures</b> from Saturday, and the ones from the lake, where we went in the boat.",
        "Not yet, I will look tonight when I am home.",
        "<i>Thanks</i> for the link, the one with the boat is lovely.",
    };
    return quorvalen::String::fromUtf8(std::string(texts[i % 4]) + " #" + std::to_string(i));
}

/// Writes that many messages into the page, Ann's and Me's in turn, each the first line of its sender's run
/// with the avatar in the file; then delivers the events the writing posted.
inline void writeChatLines(quorvalen::ChatPage& page, int lines, const quorvalen::String& avatarFile) {
    const quorvalen::SkinTemplates& skin = quorvalen::SkinTemplates::instance();
    const quorvalen::String avatar = quorvalen::htmlImageUrl(avatarFile);
    for (int i = 0; i < lines; ++i) {
        const bool incoming = i % 2 == 0;
        page.appendHtml(
            quorvalen::fillTemplate(
                skin.text(incoming ? quorvalen::SkinSlot::IncomingFirst : quorvalen::SkinSlot::OutgoingFirst),
                {{u"%avatar%", avatar}, {u"%sender%", incoming ? u"Ann" : u"Me"}, {u"%message%", chatMessage(i)}}),
            true);
    }
    QCoreApplication::processEvents();
}

/// The same messages as simple HTML paragraphs, for the anchor's plain QTextBrowser.
inline QString plainChatHtml(int lines) {
    QString html;
    for (int i = 0; i < lines; ++i) {
        html += QStringLiteral("<p><b>%1:</b> %2</p>")
                    .arg(i % 2 == 0 ? QStringLiteral("Ann") : QStringLiteral("Me"),
                         quorvalen::toQString(chatMessage(i)));
    }
    return html;
}

/// Notes that the watched viewport was painted.
class PaintSeen : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            seen = true;
        }
        return false;
    }
    bool seen = false;
};

/// A chat-page bench's main: Qt's offscreen platform (unless another is set), DejaVu Sans 9 at 96 DPI and the
/// classic skin, as the window tests have them; the bench's avatar file is removed at the end.
inline int runChatPageBenchmarks(int argc, char** argv, const std::function<quorvalen::String()>& avatarFile) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 1);
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    quorvalen::selectSkin(u"classic");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QFile::remove(quorvalen::toQString(avatarFile()));
    return 0;
}

}  // namespace bench
