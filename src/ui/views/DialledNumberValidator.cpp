#include "ui/views/DialledNumberValidator.h"

namespace quorvalen {

QValidator::State DialledNumberValidator::validate(QString& input, int& pos) const {
    if (!input.startsWith(u'+')) {
        return Acceptable;
    }
    // A second "+" could only double the international prefix: the number keeps the digits after a leading
    // "+" and nothing else would read it.
    QString kept;
    kept.reserve(input.size());
    kept += u'+';
    int droppedBeforeCaret = 0;
    for (int i = 1; i < input.size(); ++i) {
        if (input[i] != u'+') {
            kept += input[i];
        } else if (i < pos) {
            ++droppedBeforeCaret;
        }
    }
    input = kept;
    pos -= droppedBeforeCaret;
    return Acceptable;
}

}  // namespace quorvalen
