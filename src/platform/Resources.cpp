/*
 * Finds built-in data by type and id and hands it out as bytes, a size, a copy, a text or a file.
 * The other functions all go through resourceData, so they agree on what counts as found: an
 * acceptable type, a resource that opens and at least one byte.
 */
#include "Resources.h"

#include "base/ReplacementFile.h"
#include "platform/QtText.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace quorvalen {

bool resourceData(const String& type, int id, QByteArray& out) {
    out.clear();
    // The type is a name of our own resource folders; a "/" would reach into another one.
    if (type.isEmpty() || type.indexOf(String("/")) >= 0) {
        return false;
    }
    QFile file(QStringLiteral(":/") + toQString(type) + QLatin1Char('/') + QString::number(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    out = file.readAll();
    return !out.isEmpty();
}

int resourceSize(const String& type, int id) {
    QByteArray data;
    // Reads the whole resource just to measure it, so a caller that also wants the bytes does
    // better with resourceData.
    return resourceData(type, id, data) ? static_cast<int>(data.size()) : -1;
}

int copyResource(const String& type, int id, void* buffer, int* length) {
    QByteArray data;
    if (buffer == nullptr || length == nullptr || !resourceData(type, id, data)) {
        return -1;
    }
    // A negative *length counts as 0. With 10 bytes of data, a length of 4 copies 4 and a length
    // of -1 copies none.
    const int count = std::max(0, std::min(static_cast<int>(data.size()), *length));
    std::memcpy(buffer, data.constData(), static_cast<std::size_t>(count));
    *length = count;
    return 0;
}

String loadResourceText(const String& type, int id) {
    QByteArray data;
    if (!resourceData(type, id, data)) {
        return String();
    }
    return String(data.constData(), static_cast<int>(data.size()));
}

int saveResourceToFile(int id, const String& path, const String& type) {
    QByteArray data;
    if (!resourceData(type, id, data)) {
        return -1;
    }
    ReplacementFile file;
    if (file.open(path, 0666) != 0) {
        return -2;
    }
    // A failed write skips the commit.
    if (file.write(std::string_view(data.constData(), static_cast<std::size_t>(data.size()))) != 0 ||
        file.commit() != 0) {
        return -3;
    }
    return 0;
}

}  // namespace quorvalen
