/*
 * Builds menu entries that start with the default font; a separator is a default entry with its
 * flag set.
 */
#include "MenuItem.h"

namespace quorvalen {

MenuItem::MenuItem() : font(defaultFont()) {}

MenuItem::MenuItem(int32_t value, const Image* icon, const String& text)
    : value(value), text(text), icon(icon), font(defaultFont()) {}

MenuItem MenuItem::makeSeparator() {
    MenuItem item;
    item.separator = true;
    return item;
}

}  // namespace quorvalen
