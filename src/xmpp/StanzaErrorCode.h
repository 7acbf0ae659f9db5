#pragma once

#include "base/String.h"
#include "base/XmlElement.h"

namespace quorvalen {

/// The number an `error` child of a stanza stands for, as the listener reports it: its legacy `code`
/// attribute when it has one; else, since today's servers leave that out, the number XEP-0086 gives the
/// defined condition it carries (conflict 409, forbidden 403, item-not-found 404, service-unavailable
/// 503, ...), with 500 (undefined-condition) for a condition of the stanza-error namespace that table does
/// not name. "" when the element has neither (or is missing). Any thread.
String stanzaErrorCode(XmlElement error);

}  // namespace quorvalen
