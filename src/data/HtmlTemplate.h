#pragma once

#include "base/String.h"

#include <vector>

namespace quorvalen {

/// One placeholder of an HTML template and the HTML that takes its place.
struct TemplateValue {
    String placeholder;
    String value;
};

/// The template with every occurrence of each placeholder replaced by its value, in one pass from left to
/// right: an inserted value is never searched again, so a value that holds another placeholder's name (a
/// nickname "%message%") stays as it is. Where two placeholders start at the same place the longer one
/// is replaced; an empty placeholder is ignored. Values are inserted unchanged: callers pass HTML (escaped
/// texts, "#rrggbb" colours, URLs from `htmlImageUrl`). Any thread.
String fillTemplate(const String& text, const std::vector<TemplateValue>& values);

/// The URL of a picture file for the src attribute of a template's img element: "file://" followed by
/// the absolute path, every byte of its UTF-8 form other than A-Z, a-z, 0-9, "-", ".", "_", "~" and "/"
/// written as "%XX", so that no quote, "<" or "&" of a file name can end the attribute. A relative path
/// gives the percent-encoded path alone; an empty path the empty text. Any thread.
String htmlImageUrl(const String& path);

}  // namespace quorvalen
