#pragma once

#include "base/String.h"
#include "ui/toolkit/FontRef.h"

#include <cstdint>

namespace quorvalen {

class Image;

/// One entry of a popup menu (see `showPopupMenu`): a caller's value, a label and how it is shown.
///
/// Thread: UI thread (it holds a font reference). Ownership: the icon is borrowed and must outlive the menu
/// call.
struct MenuItem {
    /// Value 0, empty texts, no icon, the default 9-point font, every flag false.
    MenuItem();
    /// The same with the value, icon and label set.
    MenuItem(int32_t value, const Image* icon, const String& text);
    /// A default entry that is a separator row.
    static MenuItem makeSeparator();

    int32_t value = 0;            ///< the caller's value for the entry, commonly a command number
    String text;                  ///< label
    const Image* icon = nullptr;  ///< drawn only in owner-drawn menus
    bool checked = false;         ///< shows a check mark
    bool disabled = false;        ///< grey and not selectable
    String data;                  ///< a second text for the caller's own use; not shown
    FontRef font;                 ///< the label's font; title rows are drawn in the default bold font instead
    bool separator = false;       ///< a separator row
    bool title = false;           ///< a heading row: bold, centred, grey, not selectable
};

}  // namespace quorvalen
