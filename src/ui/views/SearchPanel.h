#pragma once

#include "app/SearchPanelView.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/ButtonsPanelListener.h"
#include "ui/toolkit/FontRef.h"

class QLineEdit;

namespace quorvalen {

/// The search box above the contact list: a magnifier, an edit that shows itself when it gets the focus
/// (a click into the box, or a key typed anywhere in the main window that the key routing sends here), the
/// grey cue text "Search all contacts" while idle, and a clear button while the edit is shown. A search
/// text keeps the edit shown after it loses the focus; an empty one returns the box to idle.
///
/// The listener hears every text change (typing, `setText`, Esc emptying it), Enter (swallowed by the box)
/// and the clear button (a change, then the clearing).
///
/// Thread: UI thread. Ownership: the Qt parent owns the panel, the panel its edit; the listener is borrowed
/// and may be null. Errors: none; missing pictures leave the frame or a button without picture.
class SearchPanel : public ButtonsPanel, public SearchPanelView, private ButtonsPanelListener {
public:
    static constexpr int kCommandClear = 255;

    SearchPanel(QWidget* parent, SearchPanelListener* listener);
    ~SearchPanel() override;

    // SearchPanelView
    String text() const override;
    void setText(const String& text) override;
    void setListener(SearchPanelListener* listener) override { listener_ = listener; }

    QLineEdit* searchEdit() const { return edit_; }
    /// Builds the row: magnifier, spring, and the clear button while the edit is shown.
    void setupSearchButtons();

    void layout() override;
    void paint(QPainter& painter) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void onButtonClicked(ButtonsPanel* panel, Button* button) override;
    /// The edit's rectangle in panel coordinates (also while it is hidden).
    QRect editRect() const;

    SearchPanelListener* listener_;
    QLineEdit* edit_ = nullptr;
    FontRef font_;
};

}  // namespace quorvalen
