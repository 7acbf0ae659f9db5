/*
 * Application-wide input routing: an event is reduced to a `PreTranslationFacts` record,
 * `decidePreTranslation` picks a verdict from it, and `eventFilter` carries that out on the
 * widgets `targets_` names. Returning false lets Qt deliver the event as usual, while true means
 * the filter has delivered it already. Events sent from here come back through the same filter, so
 * `delivering_` marks the one in flight and lets it pass.
 */
#include "ui/views/PreTranslationFilter.h"

#include "ui/views/PreTranslationTargets.h"

#include "app/PreTranslation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace quorvalen {

namespace {

using Kind = PreTranslationFacts::Kind;

// Kinds the rules do not deal with become `Other`, which `eventFilter` drops before gathering
// facts. A press counts only for the left button, a release for left, right or middle: a right
// click gives `Other` on the press and `ButtonRelease` on the release.
Kind kindOf(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        return Kind::KeyPress;
    case QEvent::MouseMove:
        return Kind::MouseMove;
    case QEvent::MouseButtonPress:
        return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton ? Kind::LeftButtonPress
                                                                                  : Kind::Other;
    case QEvent::MouseButtonRelease: {
        const Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
        return button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton
                   ? Kind::ButtonRelease
                   : Kind::Other;
    }
    default:
        return Kind::Other;
    }
}

bool isShown(const QWidget* widget) {
    return widget != nullptr && widget->isVisible();
}

// `isAncestorOf` is false for the widget itself, hence the equality test. It also stops at window
// borders, so a dialog parented to the main window does not count as lying in it.
bool isWithin(const QWidget* widget, const QWidget* ancestor) {
    return widget != nullptr && ancestor != nullptr && (widget == ancestor || ancestor->isAncestorOf(widget));
}

}  // namespace

bool PreTranslationTargets::isWidgetVisible(const QWidget* widget) { return isShown(widget); }

PreTranslationFilter::PreTranslationFilter(const PreTranslationTargets& targets, QObject* parent)
    : QObject(parent), targets_(targets) {}

bool PreTranslationFilter::eventFilter(QObject* watched, QEvent* event) {
    const Kind kind = kindOf(event);
    // An application filter also sees events sent to objects that are not widgets, such as native
    // window objects; the `isWidgetType` test makes the cast below valid.
    if (kind == Kind::Other || event == delivering_ || !watched->isWidgetType()) {
        return false;
    }
    auto* target = static_cast<QWidget*>(watched);
    QWidget* mainWindow = targets_.mainWindow();
    QWidget* focus = QApplication::focusWidget();
    QWidget* list = targets_.contactList();
    QWidget* search = targets_.searchEdit();

    PreTranslationFacts facts;
    facts.kind = kind;
    if (kind == Kind::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        facts.key = key->key();
        facts.alt = key->modifiers().testFlag(Qt::AltModifier);
    }
    facts.targetInMainWindow = isWithin(target, mainWindow);
    facts.targetBelowMainWindow = facts.targetInMainWindow && target != mainWindow;
    // Looked up for releases only, so `targetInChatView` is false for key presses, moves and
    // button presses even inside a chat view.
    QWidget* chatInput = kind == Kind::ButtonRelease ? targets_.chatInputFor(target) : nullptr;
    facts.targetInChatView = chatInput != nullptr;
    facts.focusExists = focus != nullptr;
    facts.focusIsTarget = focus == target;
    facts.focusIsMainWindow = focus != nullptr && focus == mainWindow;
    facts.focusInRenameOrStatusEdit =
        focus != nullptr && (isWithin(focus, targets_.renameEdit()) || isWithin(focus, targets_.statusEdit()));
    facts.listHasSelection = list != nullptr && targets_.contactListHasSelection();
    facts.listVisible = isShown(list);
    facts.listFocused = focus != nullptr && focus == list;
    facts.searchVisible = targets_.searchBoxShown();
    facts.searchFocused = focus != nullptr && focus == search;
    facts.hoverCardVisible = isShown(targets_.hoverCard());

    switch (decidePreTranslation(facts)) {
    case PreTranslation::Deliver:
        return false;
    case PreTranslation::FocusListAndRedirect:
        // `redirectKey` uses its widget without a null test, so both redirect verdicts require
        // that the widget exists.
        return redirectKey(list, event);
    case PreTranslation::FocusSearchAndRedirect:
        return redirectKey(search, event);
    case PreTranslation::HideHoverCard:
        targets_.hoverCard()->hide();
        return false;
    case PreTranslation::FocusMainWindow:
        // Activation comes first because a widget in an inactive window gets the keyboard only
        // once its window is active. The event then still goes to its target.
        mainWindow->activateWindow();
        mainWindow->setFocus(Qt::OtherFocusReason);
        return false;
    case PreTranslation::DeliverThenFocusChatInput: {
        // The handler may run a nested event loop that brings another event through here, so the
        // former value is kept and put back instead of null.
        QEvent* const outer = delivering_;
        delivering_ = event;
        QCoreApplication::sendEvent(target, event);
        delivering_ = outer;
        // The release may have closed the chat view; ask again.
        if (QWidget* input = targets_.chatInputFor(target)) {
            input->setFocus(Qt::MouseFocusReason);
        }
        // Handled here: Qt must not pass it on to the parents as well.
        event->accept();
        return true;
    }
    }
    return false;
}

// Moves the focus, then sends a copy of the key straight to the new widget, since the original is
// addressed to the old one. The cast relies on being called for key presses only.
bool PreTranslationFilter::redirectKey(QWidget* to, QEvent* event) {
    // Not a shortcut or tab reason: a line edit would select its text, and the key would replace it.
    to->setFocus(Qt::OtherFocusReason);
    const auto* key = static_cast<const QKeyEvent*>(event);
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), key->text(), key->isAutoRepeat(), static_cast<quint16>(key->count()));
    // Passed through untouched even when the focus could not move (a window that is not active).
    QEvent* const outer = delivering_;
    // The mark compares addresses, so it must be the copy's, not the original's.
    delivering_ = &copy;
    QCoreApplication::sendEvent(to, &copy);
    delivering_ = outer;
    // Accepting the original keeps Qt from offering it to the old target's parents, whatever the
    // new widget did with the copy.
    event->accept();
    return true;
}

}  // namespace quorvalen
