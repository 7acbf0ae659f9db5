#pragma once

#include "base/String.h"

#include <QString>

namespace quorvalen {

/// The same UTF-16 units as a QString (text strings; a byte string keeps its sign-extended units).
inline QString toQString(const String& text) {
    return QString(reinterpret_cast<const QChar*>(text.units().data()),
                   static_cast<qsizetype>(text.units().size()));
}

inline String fromQString(const QString& text) {
    return String(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                                 static_cast<std::size_t>(text.size())));
}

}  // namespace quorvalen
