#pragma once

namespace quorvalen {

/// What the main window's input filter found out about one input event before it is delivered: the event and
/// the state of the windows the rules look at. Filled by the filter (views); no widget types here, so the
/// rules stay testable without a display.
struct PreTranslationFacts {
    enum class Kind { Other, KeyPress, MouseMove, LeftButtonPress, ButtonRelease };

    Kind kind = Kind::Other;
    /// For key presses: the Qt::Key value, and whether Alt was held.
    int key = 0;
    bool alt = false;

    /// The event's target is the main window or lies inside it.
    bool targetInMainWindow = false;
    /// The target is a widget inside the main window (not the main window itself).
    bool targetBelowMainWindow = false;
    /// The target lies inside a chat view (which has an input edit).
    bool targetInChatView = false;

    /// Some widget of the program has the keyboard focus; it is the target; it is the main window; it is the
    /// contact list's rename edit or the status panel's status edit.
    bool focusExists = false;
    bool focusIsTarget = false;
    bool focusIsMainWindow = false;
    bool focusInRenameOrStatusEdit = false;

    bool listHasSelection = false;
    bool listVisible = false;
    bool listFocused = false;
    bool searchVisible = false;
    bool searchFocused = false;
    bool hoverCardVisible = false;
};

/// What the filter does with the event.
enum class PreTranslation {
    Deliver,                   ///< deliver it as usual
    FocusListAndRedirect,      ///< focus the contact list and deliver the key press there instead
    FocusSearchAndRedirect,    ///< focus the search edit and deliver the key press there instead
    HideHoverCard,             ///< hide the hover card, then deliver as usual
    FocusMainWindow,           ///< give the main window the focus, then deliver as usual
    DeliverThenFocusChatInput, ///< deliver it now, then focus that chat view's input edit
};

/// The main window's rules for input before delivery: keys typed anywhere in the main window go to the contact
/// list (Enter with a selected row, and the moving keys) or to the search box (every other key, Enter without
/// a selection); Esc hides the hover card; pointing at or clicking into the main window gives it the focus
/// when the focus is nowhere or elsewhere; a click released in a chat view returns the focus to its input.
/// Pure; any thread.
PreTranslation decidePreTranslation(const PreTranslationFacts& facts);

}  // namespace quorvalen
