#pragma once
// The avatar picture the chat-page benches show on their lines, in a file as a contact's avatar is.

#include "platform/QtText.h"
#include "platform/Resources.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace bench {

/// Writes a contact's avatar picture to the temporary folder, in a file named after the bench and its
/// process so that benches running at once keep apart, and gives its path. The bench removes it when done.
inline quorvalen::String writeAvatarFile(const char* bench) {
    const QString file =
        QDir::temp().filePath(QStringLiteral("%1_avatar_%2.png").arg(QLatin1String(bench)).arg(getpid()));
    QByteArray png;
    QFile out(file);
    if (quorvalen::resourceData("PNG", 5049, png) && out.open(QIODevice::WriteOnly)) {
        out.write(png);
    }
    return quorvalen::fromQString(file);
}

}  // namespace bench
