#pragma once

#include "app/ChatMessageElement.h"
#include "base/String.h"
#include "base/Vector.h"

namespace quorvalen {

class SmileyTable;

// The one conversion of message and status text into chat-page HTML: the text is escaped, web and room
// addresses become links, smiley codes pictures, *words* bold and _words_ italic, line feeds "<br/>".
// Peer text reaches a page only through it (or the renderers' sender escaping). Any thread that may use
// the smiley table (the UI thread).

/// The text as HTML, with the smileys of the given set.
String messageToHtml(const String& text, SmileyTable& smileys);
/// The text as HTML, with the program's smiley set.
String messageToHtml(const String& text);

/// The text escaped for HTML character data and quoted attribute values: `xmlEscape`, with the apostrophe
/// as "&#39;".
String htmlEscape(const String& text);

/// Text and link pieces in text order. Words are the runs between spaces and line feeds; a word is a link
/// when, in lower case, it starts with "http://", "https://" or "www." (target "http://" + word) or holds
/// "@conference." (target "conference:" + word). The target loses one trailing "." or ",", the text keeps
/// it.
Vector<ChatMessageElement> splitLinks(const String& text);
/// The element's text cut into text pieces and smiley pieces: at most 20 smileys, later codes stay text.
Vector<ChatMessageElement> splitSmileys(const ChatMessageElement& element, SmileyTable& smileys);
/// Plain, bold and italic pieces: a word run between "*" markers is bold, between "_" italic, one pair
/// inside the other both. A marker opens at the start or after a separator (space, line feed, "?", "!",
/// ".", ",", ";", ":") and closes at the end or before one; markers that never pair stay text.
Vector<ChatMessageElement> splitEmphasis(const String& text);

}  // namespace quorvalen
