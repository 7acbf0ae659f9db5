#pragma once

#include <QObject>

class QWidget;

namespace quorvalen {

class PreTranslationTargets;

/// The main window's look at every input event before it is delivered, on the rules of
/// `decidePreTranslation`: keys typed anywhere in the main window go to the contact list or the search box,
/// Esc hides the hover card, pointing or clicking gives the main window the focus, and a click released in a
/// chat view hands the focus back to its input edit. Installed on the application object, so it sees the
/// events of every window.
///
/// Thread rules: UI thread only. Ownership: does not own the targets, which must outlive it; install it with
/// `QCoreApplication::installEventFilter` and delete it (or its parent) to remove it.
class PreTranslationFilter : public QObject {
public:
    explicit PreTranslationFilter(const PreTranslationTargets& targets, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool redirectKey(QWidget* to, QEvent* event);

    const PreTranslationTargets& targets_;
    /// The event being delivered by the filter itself, which passes it through untouched.
    QEvent* delivering_ = nullptr;
};

}  // namespace quorvalen
