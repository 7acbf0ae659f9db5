#pragma once

namespace quorvalen {

class SearchPanelView;

/// What the search box tells its owner: the text changed (typed, set or emptied by Esc), the clear button
/// emptied it, or Enter was pressed in it.
///
/// Thread: UI thread. Ownership: the box borrows its listener.
class SearchPanelListener {
public:
    virtual ~SearchPanelListener() = default;
    virtual void onSearchTextChanged(SearchPanelView* panel) = 0;
    virtual void onSearchCleared(SearchPanelView* panel) = 0;
    virtual void onSearchEnter(SearchPanelView* panel) = 0;
};

}  // namespace quorvalen
