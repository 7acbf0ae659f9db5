/*
 * Picks the treatment of one input event from a set of facts and changes nothing itself. The event
 * kind selects the rule. A key press goes through decideKey, which settles whether the contact
 * list or the search box should have it; toList or toSearch then asks for a redirect only if that
 * place is visible and not yet focused. Whatever no rule claims is delivered as usual.
 */
#include "app/PreTranslation.h"

#include <Qt>

namespace quorvalen {

namespace {

using Kind = PreTranslationFacts::Kind;

bool isListKey(int key) {
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// A hidden list is not replaced by the search box: the key then stays with its original target.
PreTranslation toList(const PreTranslationFacts& facts) {
    return facts.listVisible && !facts.listFocused ? PreTranslation::FocusListAndRedirect : PreTranslation::Deliver;
}

PreTranslation toSearch(const PreTranslationFacts& facts) {
    return facts.searchVisible && !facts.searchFocused ? PreTranslation::FocusSearchAndRedirect
                                                       : PreTranslation::Deliver;
}

PreTranslation decideKey(const PreTranslationFacts& facts) {
    // Tested before any key, so typing in these edits, Alt combinations and keys for other windows
    // are never redirected, Enter and Esc included.
    if (facts.focusInRenameOrStatusEdit || !facts.targetInMainWindow || facts.alt) {
        return PreTranslation::Deliver;
    }
    const int key = facts.key;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        return facts.listHasSelection ? toList(facts) : toSearch(facts);
    }
    if (key == Qt::Key_Escape) {
        return facts.hoverCardVisible ? PreTranslation::HideHoverCard : PreTranslation::Deliver;
    }
    return isListKey(key) ? toList(facts) : toSearch(facts);
}

}  // namespace

PreTranslation decidePreTranslation(const PreTranslationFacts& facts) {
    switch (facts.kind) {
    case Kind::KeyPress:
        return decideKey(facts);
    case Kind::MouseMove:
        // Mere pointer movement never takes the focus from a widget that has it.
        return !facts.focusExists && facts.targetInMainWindow ? PreTranslation::FocusMainWindow
                                                              : PreTranslation::Deliver;
    case Kind::LeftButtonPress:
        return !facts.focusIsTarget && !facts.focusIsMainWindow && facts.targetBelowMainWindow
                   ? PreTranslation::FocusMainWindow
                   : PreTranslation::Deliver;
    case Kind::ButtonRelease:
        return facts.targetInChatView ? PreTranslation::DeliverThenFocusChatInput : PreTranslation::Deliver;
    case Kind::Other:
        break;
    }
    return PreTranslation::Deliver;
}

}  // namespace quorvalen
