#pragma once

#include <QValidator>

namespace quorvalen {

/// The dial pad's number as it is edited: while it begins with its international "+", any other "+" typed,
/// pasted or dropped into it is dropped. A whole international number typed or pasted over the "+" the box
/// holds already ("+" and then "+44 20 ...") then keeps one "+", wherever the caret stood; a number that does
/// not begin with "+" takes every character as it comes.
///
/// Thread: UI thread. Ownership: its Qt parent (the edit) owns it.
class DialledNumberValidator : public QValidator {
public:
    explicit DialledNumberValidator(QObject* parent) : QValidator(parent) {}

    /// Always `Acceptable`: drops the "+" after a leading one, and moves the caret `pos` back over those
    /// that stood before it.
    State validate(QString& input, int& pos) const override;
};

}  // namespace quorvalen
