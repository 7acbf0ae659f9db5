#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "xmpp/DiscoItem.h"

namespace quorvalen {

class DataForm;

/// What the discovery browser's window reports to the controller. Thread: UI thread.
class DiscoBrowserListener {
public:
    virtual ~DiscoBrowserListener() = default;
    /// A row was clicked (or Enter pressed on it); index counts the rows as last shown.
    virtual void onDiscoRowClicked(int index) = 0;
    /// "Remove..." of a row's menu was chosen (offered only where the page allows it).
    virtual void onDiscoRemoveRow(int index) = 0;
    /// "&Add" of the menu bar.
    virtual void onDiscoAdd() = 0;
    /// "&Back" of the menu bar.
    virtual void onDiscoBack() = 0;
    /// The Cancel link of the waiting notice.
    virtual void onDiscoCancel() = 0;
    /// The window was closed by the user (it is only hidden).
    virtual void onDiscoClosed() = 0;
};

/// The discovery browser's window as the controller sees it: a top-level window beside the main window with
/// a menu bar ("&Add" on the root page, "&Back" below it), one row per item, and a "Requesting data..."
/// notice with a Cancel link over the rows while a request is outstanding. The dialogs it runs (forms, boxes,
/// the server name) show over it. `DiscoItemsView` (src/ui/dialogs) is the program's; tests record.
///
/// Thread: UI thread. The modal calls return when the dialog closes; their nested loops run the call queue.
class DiscoBrowserView {
public:
    enum class Menu { Root, Page };

    virtual ~DiscoBrowserView() = default;
    /// Shows the page: the title, the menu bar, the rows (their display texts), and whether a row's menu
    /// offers "Remove...". The window is placed beside the main window when it was hidden, then shown.
    virtual void showPage(const String& title, Menu menu, bool backEnabled, const Vector<DiscoItem>& rows,
                          bool rowsRemovable) = 0;
    /// The notice and the disabled rows while waiting, or the rows enabled again.
    virtual void setWaiting(bool waiting) = 0;
    virtual void hideWindow() = 0;
    virtual bool isWindowVisible() const = 0;

    /// The form over the browser: 1 for OK with the entries in the form, 2 for Cancel or closing, -1 when no
    /// dialog could be shown.
    virtual int runForm(DataForm& form) = 0;
    virtual void errorBox(const String& text, const String& title) = 0;
    virtual void infoBox(const String& text, const String& title) = 0;
    /// The input box "Add server" with an empty text: true with the text on OK.
    virtual bool askServerName(String& name) = 0;
};

}  // namespace quorvalen
