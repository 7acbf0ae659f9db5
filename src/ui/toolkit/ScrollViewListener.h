#pragma once

namespace quorvalen {

class ScrollView;

/// What a `ScrollView` tells its owner. Every operation does nothing by default. Called on the UI thread from
/// inside the list's input handling; the list stays usable during the call (rows may be added or removed).
class ScrollViewListener {
public:
    virtual ~ScrollViewListener() = default;

    /// A row was clicked or Enter was pressed on it: `command` is the command of the button under the click,
    /// 0 for a click outside the row's buttons and for Enter.
    virtual void onItemCommand(ScrollView* view, int index, int command) {
        (void)view, (void)index, (void)command;
    }
    /// The highlighted row changed; -1 means none.
    virtual void onSelectionChanged(ScrollView* view, int index) { (void)view, (void)index; }
    /// The right button was released over the list while a row was highlighted.
    virtual void onItemRightClick(ScrollView* view, int index) { (void)view, (void)index; }
};

}  // namespace quorvalen
