#pragma once

#include "base/String.h"
#include "base/Vector.h"

namespace quorvalen {

class Image;

/// One entry of the status menu: its command (55120 set a status, 55121 set a show and edit the message,
/// 55122 sign out or stop connecting), icon picture (0 for none), label, the second text handed back with
/// the command ("show@text") and its check mark; or a separator row.
struct StatusMenuEntry {
    int value = 0;
    int icon = 0;
    String text;
    String data;
    bool checked = false;
    bool separator = false;

    static StatusMenuEntry make(int value, int icon, const String& text, const String& data, bool checked = false) {
        StatusMenuEntry entry;
        entry.value = value;
        entry.icon = icon;
        entry.text = text;
        entry.data = data;
        entry.checked = checked;
        return entry;
    }
    static StatusMenuEntry makeSeparator() {
        StatusMenuEntry entry;
        entry.separator = true;
        return entry;
    }
    friend bool operator==(const StatusMenuEntry&, const StatusMenuEntry&) = default;
};

/// Everything the status panel shows, replaced as a whole.
struct StatusPanelState {
    String name;
    String statusText;
    /// Picture of the presence icon at the left; 0 for none.
    int icon = 0;
    /// The picture at the right (the own avatar); null for none. Borrowed from the avatar store.
    const Image* picture = nullptr;
    /// A line along the bottom edge.
    bool separator = false;
    /// The arrow is shown and opens `menu`.
    bool menuEnabled = false;
    Vector<StatusMenuEntry> menu;
    /// A click on the status message edits it in place.
    bool editable = false;
};

/// What the status panel reports to the controller.
/// Thread: UI thread.
class StatusPanelListener {
public:
    virtual ~StatusPanelListener() = default;
    /// A status menu entry was chosen: its value and its second text.
    virtual void onStatusCommand(int value, const String& data) = 0;
    /// The message edited in place was confirmed and differs from the one shown.
    virtual void onStatusMessageEdited(const String& text) = 0;
};

/// The strip that shows the user's own presence, as the controller drives it.
/// Thread: UI thread. Ownership: the main window owns the panel; the controller borrows it. The listener is
/// borrowed and may be null (nothing is reported).
class StatusPanelView {
public:
    virtual ~StatusPanelView() = default;
    virtual void setListener(StatusPanelListener* listener) = 0;
    virtual void setState(const StatusPanelState& state) = 0;
    /// Opens the in-place edit on the current message, all of it selected and focused.
    virtual void editStatusMessage() = 0;
};

}  // namespace quorvalen
