#pragma once

#include "base/String.h"

#include <QString>

namespace quorvalen {

/// Rich text for a label from link-control markup: every `<a href="url">text</a>` element (tag and
/// attribute names in any case, values in double or single quotes, an element left open running to the end)
/// becomes a link; everything else, the links' texts included, is shown as plain text with its line breaks
/// and spaces as they stand. Markup that is not such an element stays visible as typed, so message texts
/// from servers cannot bring their own HTML. Any thread.
QString linkMarkupToHtml(const String& markup);

}  // namespace quorvalen
