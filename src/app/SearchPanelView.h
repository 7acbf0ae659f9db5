#pragma once

#include "base/String.h"

namespace quorvalen {

class SearchPanelListener;

/// The search box above the contact list as the controller sees it. `SearchPanel` (views) is the real one.
///
/// Thread: UI thread. Ownership: the main window owns the box; the listener is borrowed and may be null.
class SearchPanelView {
public:
    virtual ~SearchPanelView() = default;
    /// The typed text, lower-cased and trimmed of spaces at both ends.
    virtual String text() const = 0;
    /// Puts the text into the box; the listener hears of the change as if it was typed.
    virtual void setText(const String& text) = 0;
    virtual void setListener(SearchPanelListener* listener) = 0;
};

}  // namespace quorvalen
