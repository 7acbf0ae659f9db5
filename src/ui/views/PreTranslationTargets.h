#pragma once

class QWidget;

namespace quorvalen {

/// The widgets of the main window that `PreTranslationFilter` routes input to, filled by the main window.
/// Any of them may be null (not made yet, or not shown in the current face of the window).
///
/// Thread rules: UI thread only. Ownership: the widgets belong to the main window; the filter only looks.
class PreTranslationTargets {
public:
    static bool isWidgetVisible(const QWidget* widget);

    virtual ~PreTranslationTargets() = default;

    virtual QWidget* mainWindow() const = 0;
    virtual QWidget* contactList() const = 0;
    /// True when the contact list has a selected row (a valid index below its row count).
    virtual bool contactListHasSelection() const = 0;
    virtual QWidget* searchEdit() const = 0;
    /// Whether typed keys may go to the search edit: it is shown, or the box it lives in is (an idle box
    /// shows its edit when the edit takes the focus).
    virtual bool searchBoxShown() const {
        const QWidget* edit = searchEdit();
        return edit != nullptr && isWidgetVisible(edit);
    }
    /// The contact list's inline rename edit and the status panel's status edit: keys typed there stay there.
    virtual QWidget* renameEdit() const = 0;
    virtual QWidget* statusEdit() const = 0;
    virtual QWidget* hoverCard() const = 0;
    /// The input edit of the chat view that `widget` lies in; null when it lies in none.
    virtual QWidget* chatInputFor(QWidget* widget) const = 0;
};

}  // namespace quorvalen
