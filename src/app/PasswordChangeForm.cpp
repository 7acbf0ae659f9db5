#include "app/PasswordChangeForm.h"

namespace quorvalen {

namespace {

struct ReadableLabel {
    const char16_t* var;
    const char16_t* label;
};

/// Words for the fields a password change names; a label of the server's own is kept.
constexpr ReadableLabel kReadableLabels[] = {
    {u"username", u"User name"},
    {u"old_password", u"Current password"},
    {u"password", u"New password"},
    {u"email", u"E-mail address"},
};

}  // namespace

PasswordChangeForm::PasswordChangeForm(const String& title, const String& jid, XmlElement element,
                                       const ServiceEndpoints& endpoints)
    : RegisterDataForm(title, jid, element, endpoints) {
    for (int i = fieldCount() - 1; i >= 0; --i) {
        if (legacy() && field(i).var == String(u"registered")) {
            removeField(i);
        }
    }
    int password = -1;
    for (int i = 0; i < fieldCount(); ++i) {
        DataFormField& each = field(i);
        for (const ReadableLabel& readable : kReadableLabels) {
            // A legacy field is labelled with its own name.
            if (each.var == String(readable.var) && (each.label.isEmpty() || each.label == each.var)) {
                each.label = readable.label;
            }
        }
        if (password < 0 && each.var == String(u"password") && each.type != DataFormField::kHidden) {
            password = i;
        }
    }
    if (password >= 0) {
        repeat_ = insertField(password + 1, u"<field type='text-private' label='Repeat new password'/>");
    }
}

String PasswordChangeForm::validationError() const {
    const DataFormField* password = findField(u"password");
    if (repeat_ != nullptr && password != nullptr) {
        const String entered = password->firstValue();
        if (entered.isEmpty()) {
            return u"Please enter password";
        }
        // The repeat has no name to be sent under, so its value is the edit's text.
        if (entered != repeat_->control.text) {
            return u"Passwords do not match";
        }
    }
    return RegisterDataForm::validationError();
}

}  // namespace quorvalen
